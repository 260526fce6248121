// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Net.h"
#include "platform/NetAdapters.h"
#include "platform/Random.h"

namespace ravo {

// Everything the logic needs from the machine, handed down by reference. The program fills it
// with the Linux implementations; tests fill it with doubles.
struct Platform {
  FileSystem& files;
  Clock& clock;
  NetAdapterList& adapters;
  RandomSource& random;
  SocketLayer& sockets;
  DataConnection& data;
};

}  // namespace ravo
