// SPDX-License-Identifier: Apache-2.0
#include "issue/ServiceList.h"

#include "app/Message.h"
#include "issue/Form.h"
#include "issue/Http.h"
#include "issue/ServerClock.h"

namespace ravo {
namespace {

int FetchAndRead(SocketLayer& sockets, DataConnection& data, MessageBoxes& messages,
                 std::string_view serverUrl, std::u16string& header,
                 std::vector<ServiceEntry>& out) {
  // The request is a GET of the server URL with the service-list message as its query, and the
  // form body stays empty.
  const std::string url = std::string(serverUrl) + "?" + kServiceListMessage;
  std::u16string formBody;
  std::u16string reply;
  int result = 0;
  {
    // The client lives only for this block, so it is destroyed before any message box below is
    // shown.
    HttpClient client(sockets, data, messages);
    result = HttpRequest(client, HttpMethod::kGet, url, formBody, header, reply);
  }
  const auto fail = [&messages](std::u16string_view text) {
    messages.MessageBox(text, MsgButtons::kOk, MsgIcon::kStop);
    return -1;
  };
  // An empty reply is checked first, so it takes precedence over a negative request result.
  if (reply.empty())
    return fail(messages.Texts().Get(TextId::kMsgListE10));
  if (result < 0)
    return fail(messages.Texts().Get(TextId::kMsgListE11));
  // Gives the last pair the same trailing '&' the other pairs have before any key is looked up.
  reply += u'&';

  std::u16string status;
  // A missing StatusCode counts as a failure, just as any value other than "0" does.
  if (FindReplyValue(reply, u"StatusCode", status) < 0 || status != u"0") {
    std::u16string errorMessage;
    FindReplyValue(reply, u"ErrorMessage", errorMessage);
    // The server's own words, as received, when it gave any.
    return fail(errorMessage.empty() ? messages.Texts().Get(TextId::kMsgListE23)
                                     : std::u16string_view(errorMessage));
  }

  // The output is cleared only once the status is accepted, so on every failure above it keeps
  // what it held.
  out.clear();
  // Entries are numbered from 1, and the first index without an ID ends the list, with at most
  // kMaxServiceEntries read. A missing name is not checked, so that entry is still kept.
  for (std::size_t n = 1; n <= kMaxServiceEntries; ++n) {
    ServiceEntry entry;
    const int index = static_cast<int>(n);
    if (FindReplyValue(reply, IndexedKey(u"Service", index, u".ID"), entry.id) < 0)
      break;
    FindReplyValue(reply, IndexedKey(u"Service", index, u".Name"), entry.name);
    out.push_back(std::move(entry));
  }
  return 0;
}

}  // namespace

int FetchServiceList(SocketLayer& sockets, DataConnection& data, Clock& clock,
                     MessageBoxes& messages, std::string_view serverUrl,
                     std::vector<ServiceEntry>& out) {
  std::u16string header;
  const int result = FetchAndRead(sockets, data, messages, serverUrl, header, out);
  // The clock check runs whether or not the fetch succeeded, on whatever header the request left.
  CheckServerClock(clock, messages, header);
  return result;
}

}  // namespace ravo
