// SPDX-License-Identifier: Apache-2.0
#include "issue/Http.h"

#include <cstdio>

#include "platform/Codepage.h"

namespace ravo {
namespace {

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ':' counts as a host character so the port stays in the run that SplitUrl later cuts after the
// host.
bool IsHostChar(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == ':';
}

// An empty host also passes here and then fails ParseDottedAddress, so it is never looked up by
// name.
bool IsDottedNumber(std::string_view host) {
  for (const char c : host) {
    if (!IsAsciiDigit(c) && c != '.')
      return false;
  }
  return true;
}

// Dotted IPv4 text in host byte order; nothing when it is not four numbers up to 255.
std::optional<std::uint32_t> ParseDottedAddress(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::uint32_t part = 0;
    std::size_t digits = 0;
    while (i < text.size() && IsAsciiDigit(text[i])) {
      part = part * 10 + static_cast<std::uint32_t>(text[i] - '0');
      if (part > 255)
        return std::nullopt;
      ++i;
      ++digits;
    }
    if (digits == 0)
      return std::nullopt;
    address = (address << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.')
        return std::nullopt;
      ++i;
    }
  }
  if (i != text.size())
    return std::nullopt;
  return address;
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
  std::string upper(url);
  for (char& c : upper)
    c = ToUpper(c);

  UrlParts parts;
  std::size_t hostStart = 0;
  const std::size_t colon = upper.find(':');
  if (colon != std::string::npos) {
    parts.scheme = upper.substr(0, colon);
    hostStart = colon + 1;
  } else {
    parts.scheme = "HTTP";
  }
  if (parts.scheme == "HTTPS")
    parts.port = 443;
  if (upper.compare(hostStart, 2, "//") == 0)
    hostStart += 2;

  std::size_t hostEnd = hostStart;
  while (hostEnd < upper.size() && IsHostChar(upper[hostEnd]))
    ++hostEnd;
  std::string_view run = std::string_view(upper).substr(hostStart, hostEnd - hostStart);

  const std::size_t portColon = run.find(':');
  if (portColon != std::string_view::npos) {
    // Leading digits only, as the handset read it; anything past 65535 is no port at all.
    std::uint32_t port = 0;
    for (std::size_t i = portColon + 1; i < run.size() && IsAsciiDigit(run[i]); ++i) {
      port = port * 10 + static_cast<std::uint32_t>(run[i] - '0');
      if (port > 65535)
        return std::nullopt;
    }
    parts.port = static_cast<std::uint16_t>(port);
    // A colon with no digits after it leaves port 0. The port text is then cut from the host.
    run = run.substr(0, portColon);
  }
  parts.host = std::string(run);
  parts.path = std::string(url.substr(hostEnd));

  // The limits apply to the parts as split, after the port has left the host.
  if (parts.scheme.size() > kMaxUrlScheme || parts.host.size() > kMaxUrlHost ||
      parts.path.size() > kMaxUrlPath) {
    return std::nullopt;
  }
  return parts;
}

// 0 when the data connection comes up within kDataConnectionTimeoutMillis, otherwise -1.
int OpenDataConnection(DataConnection& data) {
  return data.Establish(kDataConnectionTimeoutMillis) ? 0 : -1;
}

// The request is HTTP/1.0, so the server closes the connection after its reply; that close is how
// ReadReply finds the end of the body.
std::string BuildRequestBytes(HttpMethod method, std::string_view path, std::string_view host,
                              std::string_view body) {
  std::string bytes;
  bytes += method == HttpMethod::kPost ? "POST " : "GET ";
  // An empty path becomes "/". Otherwise the path goes out as given, query included.
  bytes += path.empty() ? std::string_view("/") : path;
  bytes += " HTTP/1.0\r\n";
  bytes +=
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
      "application/msword, application/vnd.ms-powerpoint, */*\r\n";
  bytes += "Accept-Language: en-us\r\n";
  bytes += "Accept-Encoding: gzip, deflate\r\n";
  bytes += "User-Agent: Mozilla/4.0\r\n";
  // Content-Length is sent only for a POST with a body, while every POST declares the form content
  // type, even an empty one.
  const bool hasBody = method == HttpMethod::kPost && !body.empty();
  if (hasBody)
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  bytes += "Host: ";
  bytes += host;
  bytes += "\r\n";
  if (method == HttpMethod::kPost)
    bytes += "Content-Type: application/x-www-form-urlencoded\r\n";
  bytes += "\r\n";
  if (hasBody)
    bytes += body;
  return bytes;
}

// Both parts are cleared first, so a failure never leaves an earlier reply behind. Returns 0 when
// the peer closes, whether after or inside the headers, and kHttpReplyFailed on a receive error or
// when either limit would be passed.
int ReadReply(Stream& stream, HttpResponseParts& out, std::size_t maxHeaderBytes,
              std::size_t maxBodyBytes) {
  out.header.clear();
  out.body.clear();

  // One byte at a time, so that nothing of the body is consumed here. Only LF and the number of
  // non-CR characters since the last LF decide where the headers end, so a bare LF LF works too.
  std::size_t lineChars = 0;
  for (;;) {
    char c = 0;
    const long n = stream.Receive(&c, 1);
    if (n == 0)
      return 0;  // closed inside the headers: no body
    if (n < 0)
      return kHttpReplyFailed;
    // The check comes before appending, so the header never grows past maxHeaderBytes.
    if (out.header.size() >= maxHeaderBytes)
      return kHttpReplyFailed;
    out.header += c;
    // With "\r\n\r\n", the second LF arrives after a line with no non-CR characters and ends the
    // headers. The blank line stays in the header text.
    if (c == '\n') {
      if (lineChars == 0)
        break;
      lineChars = 0;
    } else if (c != '\r') {
      ++lineChars;
    }
  }

  char chunk[kReceiveChunk];
  // The body has no length of its own here: it runs until the peer closes, capped at maxBodyBytes.
  for (;;) {
    const long n = stream.Receive(chunk, sizeof chunk);
    if (n == 0)
      return 0;
    if (n < 0)
      return kHttpReplyFailed;
    if (out.body.size() + static_cast<std::size_t>(n) > maxBodyBytes)
      return kHttpReplyFailed;
    out.body.append(chunk, static_cast<std::size_t>(n));
  }
}

// Release runs after every attempt, so no stream, socket layer or data connection outlives a call.
// On failure the parts are also emptied.
int HttpClient::Perform(HttpMethod method, std::string_view url, std::string_view body,
                        HttpResponseParts& out) {
  const int result = PerformSteps(method, url, body, out);
  Release();
  if (result != 0) {
    out.header.clear();
    out.body.clear();
  }
  return result;
}

void HttpClient::Release() {
  // The stream goes first, before the socket layer that made it is cleaned up and the data
  // connection is given back. Each flag is cleared, so a second Release does nothing.
  stream_.reset();
  if (socketLayerStarted_) {
    sockets_.Cleanup();
    socketLayerStarted_ = false;
  }
  if (dataConnectionHeld_) {
    data_.Release();
    dataConnectionHeld_ = false;
  }
}

int HttpClient::PerformSteps(HttpMethod method, std::string_view url, std::string_view body,
                             HttpResponseParts& out) {
  if (OpenDataConnection(data_) != 0)
    return kHttpNoDataConnection;
  // Each flag is set right after its step succeeds, so Release undoes only what was actually
  // taken.
  dataConnectionHeld_ = true;

  const std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts || (parts->scheme != "HTTP" && parts->scheme != "HTTPS"))
    return kHttpNotHttp;

  if (!sockets_.Startup())
    return kHttpNoSocketLayer;
  socketLayerStarted_ = true;

  // A numeric host is never looked up by name.
  std::optional<std::uint32_t> address;
  if (IsDottedNumber(parts->host)) {
    address = ParseDottedAddress(parts->host);
  } else {
    address = sockets_.Resolve(parts->host);
  }

  // An unresolvable host is not connected to at all: the address 0 would reach this machine.
  int lastError = kUnresolvedHostError;
  if (address)
    stream_ = sockets_.Connect(*address, parts->port, &lastError);
  // A server that cannot prove its name is no server at all: the request is never sent.
  if (stream_ && parts->scheme == "HTTPS")
    stream_ = sockets_.StartTls(std::move(stream_), parts->host, &lastError);
  // Without an address, lastError stays kUnresolvedHostError and that number is what the box
  // shows. Otherwise the box shows whatever Connect or StartTls reported.
  if (!stream_) {
    char text[48];
    std::snprintf(text, sizeof text, "Connect Failed(%d)", lastError);
    messages_.MessageBox(WideFromCp949(text), MsgButtons::kOk, MsgIcon::kNone);
    return kHttpConnectFailed;
  }

  // The Host line carries the host without its port, uppercased by SplitUrl.
  const std::string request = BuildRequestBytes(method, parts->path, parts->host, body);
  if (!stream_->Send(request.data(), request.size()))
    return kHttpReplyFailed;

  return ReadReply(*stream_, out);
}

// On failure body is emptied, but header keeps what it held, so a caller making several requests
// still has the header of its last answered one. formBody is emptied only on success.
int HttpRequest(HttpClient& client, HttpMethod method, std::string_view url,
                std::u16string& formBody, std::u16string& header, std::u16string& body) {
  // The length sent is that of the bytes on the wire, not of the wide text.
  const std::string narrowBody = method == HttpMethod::kPost ? Cp949FromWide(formBody) : "";
  HttpResponseParts parts;
  const int result = client.Perform(method, url, narrowBody, parts);
  if (result != 0) {
    body.clear();
    return result;
  }
  header = WideFromCp949(parts.header);
  body = WideFromCp949(parts.body);
  formBody.clear();
  return 0;
}

}  // namespace ravo
