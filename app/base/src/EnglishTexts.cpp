// SPDX-License-Identifier: Apache-2.0
// The English texts. Texts drawn on the screens are short enough for the narrowest box of every
// screen size (lines break only at "\n"); message boxes wrap by themselves.
#include "app/TextTable.h"

namespace ravo {
namespace {

using enum TextId;

// Entries are listed in the exact order of TextId, because TextTable::Get reads a text by position
// and never looks its id up. A new id needs a text at the same place here and in the Korean table.
// Placeholders name Format's arguments by position, so a text may reorder them or repeat one:
// kStoreFileOwnedByRootMessage uses {1} twice, and both are replaced by the same file path.
// kClockAheadMessage and kClockBehindMessage take kClockApart's already formatted text as their
// {1}. A text with no placeholder ignores any arguments passed.
constexpr TextEntry kEnglish[] = {
    {kQuitPrompt, u"Quit RAVO?"},
    {kDamagedStoreMessage, u"The RAVO key file is damaged. Please have your keys issued again."},
    {kNoDeviceIdentityMessage,
     u"RAVO cannot read this device's identity.\nThe program will close."},
    {kWipeFailedMessage, u"The RAVO key files could not be deleted.\nThe program will close."},
    {kDamagedListMessage,
     u"The RAVO key file is damaged.\nOnly the services that can be read are shown."},
    {kStoreFileUnreadableMessage,
     u"RAVO cannot read its key file\n{1}\n({2}).\nThe file is left as it is. The program will "
     u"close."},
    {kStoreFileOwnedByRootMessage,
     u"The RAVO key file belongs to root (an earlier run as root left it):\n{1}\nGive it back to "
     u"your user, then start RAVO again:\nsudo chown $USER '{1}'\nThe program will close."},
    {kBoundAdapterMissingMessage,
     u"The network adapter RAVO is bound to cannot be found.\nConnect it, then start RAVO "
     u"again.\nThe program will close."},
    {kStringSocketFailed, u"The network sockets could not be initialised."},
    {kStringAbout, u"One-time password generator\nRAVO v1.0.0\nSoftware OTP token for Linux"},
    {kStringHelp,
     u"Support website: https://ravo.example/support\nSupport e-mail: support@ravo.example"},

    {kKeyMenu, u"Menu"},
    {kKeyRegister, u"Register"},
    {kKeyCancel, u"Cancel"},
    {kKeyChange, u"Change"},
    {kKeyRegenerate, u"Renew"},
    {kKeyQuit, u"Quit"},
    {kMenuCopy, u"Copy"},
    {kMenuShowSerial, u"Serial number"},
    {kMenuUsage, u"Service help"},
    {kMenuDeleteOtp, u"Delete OTP"},
    {kMenuMainScreen, u"Main screen"},
    {kMenuAbout, u"About RAVO"},
    {kMenuNewOtp, u"Register new OTP"},
    {kMenuChangePin, u"Change PIN"},
    {kMenuHelp, u"Help"},

    {kOk, u"OK"},
    {kYes, u"Yes"},
    {kNo, u"No"},

    {kChkPinTitle, u"Enter your RAVO PIN."},
    {kChkPinWarning, u"After 10 wrong PINs the issued\nRAVO keys are deleted."},
    {kChkPinLabel, u"PIN"},
    {kRegPinTitle, u"Register a new RAVO PIN."},
    {kRegPinLabel1, u"New PIN"},
    {kRegPinLabel2, u"Confirm PIN"},
    {kModPinTitle, u"Change your RAVO PIN."},
    {kModPinLabel1, u"Current PIN"},
    {kModPinLabel2, u"New PIN"},
    {kPinHint, u"* Use 6 to 16 digits."},
    {kPinLengthMessage, u"The PIN must have at least 6 digits."},
    {kModPinLengthMessage, u"The PIN must have at least 6 digits."},
    {kLockoutMessage, u"The PIN was wrong 10 times: the issued RAVO keys are deleted."},
    {kDamagedKeyMessage, u"The RAVO keys are damaged.\nThe program will close."},
    {kModPinDamagedKeyMessage, u"The NEVA key is damaged.\nThe program will close."},
    {kPinMismatchMessage, u"The PINs do not match."},
    {kSamePinMessage, u"Enter a new PIN that differs from the current one."},
    {kPinPatternMessage, u"The PIN cannot be consecutive digits (1234 or 4321)."},
    {kWrongCurrentPinMessage, u"The current PIN is not correct."},
    {kPinSettingFailedMessage, u"An error occurred while setting the RAVO PIN."},
    {kPinChangedMessage, u"The RAVO PIN has been changed."},
    {kPinChangeFailedMessage, u"An error occurred while changing the RAVO PIN."},
    {kWrongPinMessage, u"The PIN is not correct. Failed attempts ({1})"},

    {kMsgCopyUnavailable,
     u"There is no clipboard here, so nothing was copied.\nPlease copy the password from the "
     u"screen by hand."},
    {kRegeneratePrompt, u"Make a new OTP now?"},
    {kDeletePrompt, u"Delete this OTP?"},
    {kRegisterPrompt, u"Register a new RAVO?"},
    {kMsgDeleteFailed, u"An error occurred while deleting the RAVO OTP. Please try again later."},
    {kSerialHeading, u"{1}\nSerial no."},
    {kCountdown, u"{1} min {2} s"},
    {kDateLine, u"{1}/{2} {3}:{4} {5}"},
    {kMorning, u"AM"},
    {kAfternoon, u"PM"},
    {kExpiryLine, u"Valid until {1}-{2}-{3}"},

    {kMsgIssueE10,
     u"A RAVO server communication error (E10) occurred. Please try the issuance again later."},
    {kMsgIssueE11,
     u"A RAVO server communication error (E11) occurred. Please try the issuance again later."},
    {kMsgIssueE12, u"An error (E12) occurred while issuing the RAVO key. Please try again later."},
    {kMsgIssueE20,
     u"A RAVO server communication error (E20) occurred. Please try the issuance again later."},
    {kMsgIssueE21,
     u"A RAVO server communication error (E21) occurred. Please try the issuance again later."},
    {kMsgIssueE23, u"An error (E23) occurred while issuing the RAVO key. Please try again later."},
    {kMsgIssueServerError,
     u"An error ({1}) occurred while issuing the RAVO key. Please try again later."},
    {kMsgBadServiceCode,
     u"The service code is not valid. Only codes of 1 to 10 letters and digits can be "
     u"registered."},
    {kMsgIssueE30, u"An error (E30) occurred while saving the RAVO key. Please try again later."},
    {kMsgListE10,
     u"A communication error (E10) occurred while receiving the service list. Please try again "
     u"later."},
    {kMsgListE11,
     u"A communication error (E11) occurred while receiving the service list. Please try again "
     u"later."},
    {kMsgListE23,
     u"An error (E23) occurred while receiving the service list. Please try again later."},
    {kClockApart, u"{1} min {2} s"},
    {kClockAheadMessage,
     u"This device's clock is {1} ahead of the server.\nUnless the clock is set right, OTP "
     u"passwords may not be accepted."},
    {kClockBehindMessage,
     u"This device's clock is {1} behind the server.\nUnless the clock is set right, OTP "
     u"passwords may not be accepted."},

    {kCaptionRegSvc, u"Register service"},
    {kButtonServiceList, u"Choose from list"},
    {kButtonServiceCode, u"Enter service code"},
    {kCaptionInputCode, u"Enter code"},
    {kButtonRegisterCode, u"Register"},
    {kMsgEnterCode, u"Enter the code of the OTP to register."},
    {kMsgAlreadyRegistered, u"This OTP is already registered."},
    {kCaptionCpList, u"SERVICE LIST"},
    {kServiceColumnHeading, u"Service"},
    {kMsgSelectService, u"Choose the OTP to register."},
    {kFetchingServices, u"Fetching the service list..."},
    {kConfirmRegisterService, u"Register [{1}]?"},
    {kIssuingText, u"Issuing the RAVO key.\nPlease wait a moment."},
    {kStillIssuingText, u"Issuing the RAVO key."},
    {kInitializing, u"Starting..."},
    {kQuitNevaPrompt, u"Quit NEVA?"},

    {kSelectedRow, u"Selected: {1}"},
    {kNameServiceList, u"Services"},
    {kNamePinField, u"PIN"},
    {kNameCodeField, u"Code"},
};
// Checked at compile time, since CoversEveryId is constexpr. The table must have exactly
// kTextIdCount entries, each entry's id must equal its index, and no text may be empty. A missing,
// extra, swapped or blank entry therefore stops the build instead of showing a wrong or empty
// string at run time, which leaves Get's empty result for ids past the end only.
static_assert(CoversEveryId(kEnglish), "one English text per id, in the ids' order");

// The table keeps only a span over kEnglish. Both are constant objects with static storage, so the
// span stays valid for the whole run and the reference EnglishTexts hands out never dangles. Being
// constexpr, the table is constant-initialised and needs no start-up code, so other static
// initialisation can reach it in any order.
constexpr TextTable kTable(Language::kEnglish, kEnglish);

}  // namespace

// Every call returns the same object. TextsFor chooses between this table and KoreanTexts, and
// callers may keep the reference for as long as the program runs.
const TextTable& EnglishTexts() {
  return kTable;
}

}  // namespace ravo
