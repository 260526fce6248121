// SPDX-License-Identifier: Apache-2.0
#include "issue/IssueToken.h"

#include <cstdint>
#include <optional>
#include <string>

#include "app/Message.h"
#include "crypto/Base64.h"
#include "crypto/Secure.h"
#include "device/HwInfo.h"
#include "issue/Form.h"
#include "issue/Http.h"
#include "issue/KeyExchange.h"
#include "issue/ServerClock.h"
#include "platform/Codepage.h"
#include "store/Records.h"

namespace ravo {
namespace {

// Clears a fixed record when the issuance leaves, whichever way it leaves.
class ClearOnExit {
 public:
  ClearOnExit(void* data, std::size_t size) : data_(data), size_(size) {}
  ~ClearOnExit() { Cleanse(data_, size_); }
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;

 private:
  void* data_;
  std::size_t size_;
};

void ShowStop(MessageBoxes& messages, std::u16string_view text) {
  messages.MessageBox(text, MsgButtons::kOk, MsgIcon::kStop);
}

int Fail(MessageBoxes& messages, TextId text, int code) {
  ShowStop(messages, messages.Texts().Get(text));
  return code;
}

// The value of `key` in narrow form, or empty when absent.
std::string NarrowReplyValue(std::u16string_view reply, std::u16string_view key) {
  std::u16string value;
  if (FindReplyValue(reply, key, value) < 0)
    return {};
  return Cp949FromWide(value);
}

// True when StatusCode is exactly "0". Otherwise `errorMessage` receives the server's text, empty
// when it sent none.
bool Accepted(std::u16string_view reply, std::u16string& errorMessage) {
  std::u16string status;
  if (FindReplyValue(reply, u"StatusCode", status) >= 0 && status == u"0")
    return true;
  errorMessage.clear();
  FindReplyValue(reply, u"ErrorMessage", errorMessage);
  return false;
}

int Issue(const Platform& platform, MessageBoxes& messages, std::string_view serverUrl,
          std::string_view serviceCode, const PinKey& pin, TokenStore& store,
          IssuanceProgress& progress, std::u16string& header) {
  if (!IsValidServiceCode(serviceCode)) {
    return Fail(messages, TextId::kMsgBadServiceCode, kIssueBadServiceCode);
  }

  // A failure to compute the binding sends 16 zero bytes, as the handset did.
  std::uint8_t hwInfo[kHwInfoSize + 1] = {};
  HwInfo(platform.files, platform.adapters, platform.clock, store.Directory(), hwInfo);

  const std::string helloUrl = std::string(serverUrl) + "?" + BuildClientHello(serviceCode);
  progress.InvalidateScreen();
  progress.StepProgress();
  progress.RepaintBar();

  std::u16string formBody;
  std::u16string reply;
  int result = 0;
  {
    HttpClient client(platform.sockets, platform.data, messages);
    result = HttpRequest(client, HttpMethod::kGet, helloUrl, formBody, header, reply);
  }
  if (reply.empty())
    return Fail(messages, TextId::kMsgIssueE10, kIssueE10);
  if (result < 0)
    return Fail(messages, TextId::kMsgIssueE11, kIssueE11);
  reply += u'&';
  progress.InvalidateScreen();
  progress.StepProgress();
  progress.RepaintBar();

  std::u16string errorMessage;
  if (!Accepted(reply, errorMessage)) {
    if (errorMessage.empty())
      return Fail(messages, TextId::kMsgIssueE12, kIssueE12);
    // The server's own words, as received, inside the token's sentence.
    ShowStop(messages, messages.Texts().Format(TextId::kMsgIssueServerError, {errorMessage}));
    return kIssueRejectedHello;
  }

  Wiped<std::string> seedText;
  std::string nonceMessage;
  if (BuildClientNonce(Cp949FromWide(reply), serviceCode, ByteView(hwInfo, kHwInfoSize),
                       platform.random, nonceMessage, *seedText) != 0) {
    return Fail(messages, TextId::kMsgIssueE12, kIssueE12);
  }
  Cleanse(hwInfo, sizeof hwInfo);
  const std::string nonceUrl = std::string(serverUrl) + "?" + nonceMessage;
  const std::optional<UrlParts> nonceParts = SplitUrl(nonceUrl);
  if (!nonceParts)
    return Fail(messages, TextId::kMsgIssueE12, kIssueE12);
  progress.StepProgress();
  progress.RepaintBar();
  progress.InvalidatePercentText();

  reply.clear();
  {
    HttpClient client(platform.sockets, platform.data, messages);
    result = HttpRequest(client, HttpMethod::kGet, nonceUrl, formBody, header, reply);
  }
  if (reply.empty())
    return Fail(messages, TextId::kMsgIssueE20, kIssueE20);
  if (result < 0)
    return Fail(messages, TextId::kMsgIssueE21, kIssueE21);
  reply += u'&';
  progress.StepProgress();
  progress.RepaintBar();
  progress.InvalidatePercentText();

  if (!Accepted(reply, errorMessage)) {
    if (errorMessage.empty())
      return Fail(messages, TextId::kMsgIssueE23, kIssueE23);
    // The server's own words, as received.
    ShowStop(messages, errorMessage);
    return kIssueRejectedNonce;
  }

  Wiped<Bytes> seed(Base64Decode(*seedText).value_or(Bytes{}));
  const std::string serviceName = NarrowReplyValue(reply, u"ServiceName");
  const std::string otpSN = NarrowReplyValue(reply, u"OtpSN");
  const std::string helpDeskInfo = NarrowReplyValue(reply, u"HelpDeskInfo");
  const std::string expireDate = NarrowReplyValue(reply, u"ExpireDate");
  KeyRecord keyRecord = MakeKeyRecord(serviceCode, *seed, otpSN, expireDate);
  const ClearOnExit clearKeyRecord(keyRecord.data(), keyRecord.size());
  const ServiceRecord serviceRecord = MakeServiceRecord(serviceCode, serviceName, helpDeskInfo);

  // A token that was not stored must not be reported as issued; a key without its service would
  // be an orphan the list never shows, so it is taken back. Where even that cannot be written,
  // the key stays in its file without a service, which every load drops: the reload leaves
  // memory as the next start will see it.
  if (store.AddKey(pin, keyRecord) != 0)
    return Fail(messages, TextId::kMsgIssueE30, kIssueE30);
  if (store.AddService(pin, serviceRecord) != 0) {
    if (store.RemoveKey(pin, serviceCode) != 0) {
      store.LoadKeys(pin);
      store.LoadServices(pin);
    }
    return Fail(messages, TextId::kMsgIssueE30, kIssueE30);
  }

  // A missing or undecodable logo writes no file; the list shows the service without one.
  std::u16string logoText;
  if (FindReplyValue(reply, u"ServiceLogo", logoText) > 0) {
    const std::optional<Bytes> logo = Base64Decode(Cp949FromWide(logoText));
    if (logo && !logo->empty())
      store.WriteLogo(std::string(serviceCode) + ".bmp", *logo);
  }

  progress.StepProgress();
  progress.RepaintBar();
  progress.InvalidatePercentText();
  progress.MarkFinished();
  return 0;
}

}  // namespace

int IssueToken(const Platform& platform, MessageBoxes& messages, std::string_view serverUrl,
               std::string_view serviceCode, const PinKey& pin, TokenStore& store,
               IssuanceProgress& progress) {
  // The header of the last reply received, after either exchange.
  std::u16string header;
  const int result =
      Issue(platform, messages, serverUrl, serviceCode, pin, store, progress, header);
  CheckServerClock(platform.clock, messages, header);
  return result;
}

}  // namespace ravo
