// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/Message.h"
#include "platform/Clock.h"
#include "platform/Net.h"

namespace ravo {

struct ServiceEntry {
  std::u16string id;
  std::u16string name;
};

inline constexpr char kServiceListMessage[] =
    "ProtocolVersion=2_0&MessageCode=RequestServiceList&TokenName=REDIR2";
// Every lookup scans the whole reply again, so a hostile list is cut here.
inline constexpr std::size_t kMaxServiceEntries = 1000;

// Fetches the issuing server's services in the order received: 0, or -1 after showing the
// failure's message. Then, whatever the result, tells the user when `clock` and the reply's Date
// are far apart.
int FetchServiceList(SocketLayer& sockets, DataConnection& data, Clock& clock,
                     MessageBoxes& messages, std::string_view serverUrl,
                     std::vector<ServiceEntry>& out);

}  // namespace ravo
