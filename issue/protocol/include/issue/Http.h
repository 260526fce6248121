// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Message.h"
#include "platform/Net.h"

namespace ravo {

// Field limits of a split URL (each field's buffer holds one byte more for the terminator).
inline constexpr std::size_t kMaxUrlScheme = 19;
inline constexpr std::size_t kMaxUrlHost = 255;
inline constexpr std::size_t kMaxUrlPath = 1023;

inline constexpr std::size_t kReceiveChunk = 511;
// A reply larger than this fails the request instead of growing without bound.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;
inline constexpr int kDataConnectionTimeoutMillis = 15000;

struct UrlParts {
  std::string scheme;       // upper case
  std::string host;         // upper case, without the port
  std::uint16_t port = 80;  // 443 for HTTPS unless the URL names one
  std::string path;         // as given, with its query; may be empty
};

// Nothing when a field is longer than its limit or the port is not a number up to 65535.
std::optional<UrlParts> SplitUrl(std::string_view url);

// Results of HttpRequest.
inline constexpr int kHttpNoDataConnection = -1;
inline constexpr int kHttpNotHttp = -2;  // neither HTTP nor HTTPS, or fields that do not fit
inline constexpr int kHttpNoSocketLayer = -3;
inline constexpr int kHttpNoSocket = -4;  // kept for the sequence; connect reports both on Linux
// Also a TLS handshake or a server certificate that fails: nothing was sent then.
inline constexpr int kHttpConnectFailed = -5;
// Sending failed, the server stayed silent too long, the connection broke or the reply was too
// large.
inline constexpr int kHttpReplyFailed = -6;

// The socket's error code shown when the host name does not resolve (nothing is connected then).
inline constexpr int kUnresolvedHostError = -1;

struct HttpResponseParts {
  std::string header;  // up to and including the LF of the empty line
  std::string body;
};

enum class HttpMethod { kGet, kPost };

// One request per object: HttpRequest releases everything it took before it returns.
class HttpClient {
 public:
  HttpClient(SocketLayer& sockets, DataConnection& data, MessageBoxes& messages)
      : sockets_(sockets), data_(data), messages_(messages) {}
  // A message box can be left by an exception (the idle lock): what was taken goes back anyway.
  ~HttpClient() { Release(); }
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The narrow request: 0, or one of the negative results above. `body` is sent only for POST.
  int Perform(HttpMethod method, std::string_view url, std::string_view body,
              HttpResponseParts& out);

 private:
  int PerformSteps(HttpMethod method, std::string_view url, std::string_view body,
                   HttpResponseParts& out);
  void Release();

  SocketLayer& sockets_;
  DataConnection& data_;
  MessageBoxes& messages_;
  std::unique_ptr<Stream> stream_;
  bool dataConnectionHeld_ = false;
  bool socketLayerStarted_ = false;
};

// The request as the screens and the key exchange make it: wide form body and outputs, converted
// with the handset's code page. On failure only `body` is set, to the empty text; on success
// `formBody` is emptied.
int HttpRequest(HttpClient& client, HttpMethod method, std::string_view url,
                std::u16string& formBody, std::u16string& header, std::u16string& body);

// Brings up the handset's data connection; 0, or -1 when it is not there in time.
int OpenDataConnection(DataConnection& data);

// The exact bytes sent for a request (request line, headers, empty line and body).
std::string BuildRequestBytes(HttpMethod method, std::string_view path, std::string_view host,
                              std::string_view body);

// Reads a reply from the stream: the header block byte by byte, then the body until the peer
// closes. 0, or kHttpReplyFailed on a receive error, silence or a reply over the limits.
int ReadReply(Stream& stream, HttpResponseParts& out, std::size_t maxHeaderBytes = kMaxHeaderBytes,
              std::size_t maxBodyBytes = kMaxBodyBytes);

}  // namespace ravo
