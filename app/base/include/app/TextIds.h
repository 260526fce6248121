// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

namespace ravo {

// Every text the token shows, by the name its screens and messages know it by. Each language's
// table (KoreanTexts.cpp, EnglishTexts.cpp) gives one text per id, in this order; a table that
// misses one or strays from the order does not compile. "{1}", "{2}"... mark where
// TextTable::Format puts its arguments.
enum class TextId : unsigned short {
  // The shell and the start-up flow.
  kQuitPrompt,
  kDamagedStoreMessage,
  // This machine's identity cannot be read at all: the store is kept, the fault may pass.
  kNoDeviceIdentityMessage,
  // A leftover store file that cannot be removed would be read under the next PIN as garbage.
  kWipeFailedMessage,
  // A key or service file that does not load: the damaged file is kept aside, what still reads
  // goes on.
  kDamagedListMessage,
  // A store file that is there but cannot be read: {1} the file, {2} the system's reason. Nothing
  // is touched; taking it for missing would wipe the store.
  kStoreFileUnreadableMessage,
  // The same for a file that a run as root left owned by root: {1} the file.
  kStoreFileOwnedByRootMessage,
  // The binding cannot be computed because no adapter with a permanent address is there: the
  // store is kept, the adapter may come back.
  kBoundAdapterMissingMessage,
  // String resources 104 to 106.
  kStringSocketFailed,
  kStringAbout,
  kStringHelp,

  // Soft keys and their popup menus.
  kKeyMenu,
  kKeyRegister,
  kKeyCancel,
  kKeyChange,
  kKeyRegenerate,
  kKeyQuit,
  kMenuCopy,
  kMenuShowSerial,
  kMenuUsage,
  kMenuDeleteOtp,
  kMenuMainScreen,
  kMenuAbout,
  kMenuNewOtp,
  kMenuChangePin,
  kMenuHelp,

  // The OK key and the answers of message boxes.
  kOk,
  kYes,
  kNo,

  // PIN screens.
  kChkPinTitle,
  kChkPinWarning,
  kChkPinLabel,
  kRegPinTitle,
  kRegPinLabel1,
  kRegPinLabel2,
  kModPinTitle,
  kModPinLabel1,
  kModPinLabel2,
  kPinHint,
  kPinLengthMessage,
  kModPinLengthMessage,
  kLockoutMessage,
  kDamagedKeyMessage,
  kModPinDamagedKeyMessage,
  kPinMismatchMessage,
  kSamePinMessage,
  kPinPatternMessage,
  kWrongCurrentPinMessage,
  kPinSettingFailedMessage,
  kPinChangedMessage,
  kPinChangeFailedMessage,
  kWrongPinMessage,  // {1}: the failure count

  // Password, serial and list screens.
  kMsgCopyUnavailable,
  kRegeneratePrompt,
  kDeletePrompt,
  kRegisterPrompt,
  // A deletion whose files could not be written leaves the token as it was.
  kMsgDeleteFailed,
  kSerialHeading,  // {1}: the service's name
  kCountdown,      // {1} minutes, {2} seconds, two digits each
  kDateLine,       // {1} month, {2} day, {3} hour, {4} minute, {5} kMorning or kAfternoon
  kMorning,
  kAfternoon,
  kExpiryLine,  // {1} year, {2} month, {3} day

  // Issuance and the service list, as the protocol reports them.
  kMsgIssueE10,
  kMsgIssueE11,
  kMsgIssueE12,
  kMsgIssueE20,
  kMsgIssueE21,
  kMsgIssueE23,
  kMsgIssueServerError,  // {1}: the server's ErrorMessage, as received
  // Refused before anything is sent: the code would not fit the records or would name a logo
  // file outside the icon folder.
  kMsgBadServiceCode,
  // The records could not be written; the store keeps what it had.
  kMsgIssueE30,
  kMsgListE10,
  kMsgListE11,
  kMsgListE23,
  kClockApart,         // {1} minutes, {2} seconds
  kClockAheadMessage,  // {1}: kClockApart
  kClockBehindMessage,

  // Registration screens.
  kCaptionRegSvc,
  kButtonServiceList,
  kButtonServiceCode,
  kCaptionInputCode,
  kButtonRegisterCode,
  kMsgEnterCode,
  kMsgAlreadyRegistered,
  kCaptionCpList,
  kServiceColumnHeading,
  kMsgSelectService,
  kFetchingServices,
  kConfirmRegisterService,  // {1}: the service's name
  kIssuingText,
  kStillIssuingText,
  kInitializing,
  kQuitNevaPrompt,

  // The front ends' own words.
  kSelectedRow,  // {1}: the row as printed
  kNameServiceList,
  kNamePinField,
  kNameCodeField,

  kCount
};

inline constexpr std::size_t kTextIdCount = static_cast<std::size_t>(TextId::kCount);

}  // namespace ravo
