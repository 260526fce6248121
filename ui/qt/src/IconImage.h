// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QIcon>
#include <QImage>

namespace ravo {

// The program's icon at one size, and at the sizes a window manager picks from.
QImage IconImage(int side);
QIcon WindowIcon();

}  // namespace ravo
