// SPDX-License-Identifier: Apache-2.0
#include "token/Screenshots.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/AppContext.h"
#include "app/Bitmap.h"
#include "app/DemoLogo.h"
#include "app/IntroDlg.h"
#include "app/Texts.h"
#include "issue/Form.h"
#include "issue/InputCode.h"
#include "issue/RegCpList.h"
#include "issue/RegOtpDlg.h"
#include "issue/RegSvcDlg.h"
#include "otp/OtpListDlg.h"
#include "otp/OtpSerialDlg.h"
#include "otp/OtpViewDlg.h"
#include "pin/ChkPinDlg.h"
#include "pin/ModPinDlg.h"
#include "pin/RegPinDlg.h"
#include "platform/Codepage.h"
#include "platform/Linux.h"
#include "store/TokenStore.h"
#include "token/AppScreens.h"

namespace ravo {
namespace {

// 2026-12-12 10:30:15 on the handset (01:30:15 UTC), whatever the machine's clock says, so that
// every run draws the same pictures.
class SampleClock : public Clock {
 public:
  std::int64_t UnixMillis() override { return 1'797'039'015'000; }
  // Local time is derived from the same fixed instant, so the clock always agrees with itself.
  CivilTime Local() override { return HandsetTimeOf(UnixMillis() / 1000); }
};

// The machine's files, but every status tells the same birth time: the password depends on the
// store folder's creation time, new at every run in a fresh sample folder.
class SampleFiles : public FileSystem {
 public:
  explicit SampleFiles(FileSystem& files) : files_(files) {}
  bool CanOpenForRead(const std::string& path) override { return files_.CanOpenForRead(path); }
  int ProbeRead(const std::string& path) override { return files_.ProbeRead(path); }
  std::optional<Bytes> ReadFile(const std::string& path, std::size_t maxBytes) override {
    return files_.ReadFile(path, maxBytes);
  }
  std::unique_ptr<WritableFile> CreateTruncate(const std::string& path, unsigned mode) override {
    return files_.CreateTruncate(path, mode);
  }
  std::unique_ptr<WritableFile> CreateTemporary(const std::string& path, unsigned mode,
                                                std::string& created) override {
    return files_.CreateTemporary(path, mode, created);
  }
  std::unique_ptr<WritableFile> OpenAppend(const std::string& path, unsigned mode) override {
    return files_.OpenAppend(path, mode);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return files_.Rename(from, to);
  }
  bool SyncDirectory(const std::string& dir) override { return files_.SyncDirectory(dir); }
  bool Remove(const std::string& path) override { return files_.Remove(path); }
  bool CreateDirectory(const std::string& path, unsigned mode) override {
    return files_.CreateDirectory(path, mode);
  }
  std::optional<FileStatus> Status(const std::string& path) override {
    // A missing path still yields nothing; only the two times of an existing entry are replaced.
    auto status = files_.Status(path);
    if (status) {
      // An hour before the sample clock's time.
      status->birthTime = 1'797'035'415;
      status->modifyTime = 1'797'035'415;
    }
    return status;
  }

 private:
  FileSystem& files_;
};

// The same bytes at every run (splitmix64 from a fixed start): no secret is made here.
class SampleRandom : public RandomSource {
 public:
  // Each output byte costs one full step, and only its low eight bits are kept. state_ persists
  // across calls, so successive Fill calls continue one sequence, and a new SampleRandom starts it
  // over.
  void Fill(std::uint8_t* out, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      out[i] = static_cast<std::uint8_t>(z ^ (z >> 31));
    }
  }

 private:
  std::uint64_t state_ = 0x5241564F;
};

class SampleAdapters : public NetAdapterList {
 public:
  // One permanent adapter is built anew on each call.
  std::optional<std::vector<NetAdapter>> List() override {
    NetAdapter a;
    a.index = 2;
    a.name = "eth0";
    a.address = {0x02, 0x52, 0x41, 0x56, 0x4F, 0x01};
    a.permanentAddress = true;
    return std::vector<NetAdapter>{a};
  }
};

// Answers every request with the same reply, so the service list has something to show.
class CannedSockets : public SocketLayer {
 public:
  explicit CannedSockets(std::string reply) : reply_(std::move(reply)) {}
  // Any host resolves to the same fixed address.
  std::optional<std::uint32_t> Resolve(const std::string&) override { return 0x7F000001; }
  // Address and port are ignored. Each connection gets its own Canned with a copy of the reply, so
  // every request reads it from the start.
  std::unique_ptr<Stream> Connect(std::uint32_t, std::uint16_t, int*) override {
    return std::make_unique<Canned>(reply_);
  }

 private:
  class Canned : public Stream {
   public:
    explicit Canned(std::string reply) : reply_(std::move(reply)) {}
    // Requests are accepted and discarded.
    bool Send(const void*, std::size_t) override { return true; }
    long Receive(void* buffer, std::size_t size) override {
      // Receive hands out the rest of the reply in chunks no larger than the buffer. With a
      // 100-byte reply and a 64-byte buffer it returns 64, then 36, then 0 from then on.
      const std::size_t n = std::min(size, reply_.size() - at_);
      std::copy_n(reply_.data() + at_, n, static_cast<char*>(buffer));
      at_ += n;
      return static_cast<long>(n);
    }

   private:
    std::string reply_;
    std::size_t at_ = 0;
  };
  std::string reply_;
};

struct SampleService {
  const char* code;
  std::u16string_view name;
  std::u16string_view helpDesk;
  std::uint32_t colour;
  LogoShape shape;
};

constexpr SampleService kServices[] = {
    {"1001", u"라보은행", u"라보은행 고객센터 02-000-0001 (평일 09:00~18:00)", 0x1F5FAF,
     LogoShape::kDisc},
    {"1002", u"라보증권", u"라보증권 고객지원실 02-000-0002", 0xD35400, LogoShape::kSquare},
    {"1003", u"라보카드", u"라보카드 상담센터 02-000-0003", 0x2E8B57, LogoShape::kDiamond},
};

// Services are numbered from 1, for example "&Service1.ID=1001". Names are converted to CP949 and
// then URL-encoded. The reply carries no Content-Length header.
std::string ServiceListReply() {
  std::string body = "StatusCode=0";
  int n = 1;
  for (const SampleService& s : kServices) {
    body += "&Service" + std::to_string(n) + ".ID=" + s.code;
    body += "&Service" + std::to_string(n) + ".Name=" + UrlEncode(Cp949FromWide(s.name));
    ++n;
  }
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

}  // namespace

int SaveScreenshots(QtFrontEnd& frontEnd, const std::string& directory) {
  namespace fs = std::filesystem;
  // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern holds the created path
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "ravo-sample-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "ravo: cannot make a folder for the sample data\n");
    return kExitFailure;
  }
  const std::string root = pattern;
  // Cleanup removes the sample root on every return, the early failures included. Its error_code
  // keeps remove_all from throwing in a destructor.
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } cleanup{root};

  // Fixed clock, adapter, birth times and random bytes: the same build draws the same pictures.
  auto linuxFiles = MakeLinuxFileSystem();
  // linuxFiles is declared first, so it outlives the wrapper that refers to it.
  SampleFiles files(*linuxFiles);
  SampleClock clock;
  SampleAdapters adapters;
  SampleRandom random;
  CannedSockets sockets(ServiceListReply());
  auto data = MakeAlwaysOnDataConnection();
  Platform platform{files, clock, adapters, random, sockets, *data};
  AppContext context{frontEnd, platform, AppPaths{root},
                     "http://127.0.0.1/RAVO/KeyExchangeServletV2"};

  const std::u16string pin = u"135790";
  TokenStore store(files, adapters, clock, context.paths.StoreDirectory(),
                   context.paths.IconDirectory());
  const PinKey key(pin);
  // If either step fails, no screen is drawn.
  if (store.CreateDirectories() != 0 || store.RegisterPin(key) != 0) {
    std::fprintf(stderr, "ravo: cannot write the sample store\n");
    return kExitFailure;
  }
  // seed[i] is (i*37+11) mod 256: seed[0] is 11, seed[1] is 48, and seed[7] wraps from 270 to 14.
  std::uint8_t seed[64];
  for (int i = 0; i < 64; ++i)
    seed[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // Each sample service gets a key record with the same seed and serial, a service record in
  // CP949, and a 24-bit BMP logo named <code>.bmp.
  for (const SampleService& s : kServices) {
    store.AddKey(key, MakeKeyRecord(s.code, ByteView(seed, 64), "202612120001", "20291231"));
    store.AddService(key,
                     MakeServiceRecord(s.code, Cp949FromWide(s.name), Cp949FromWide(s.helpDesk)));
    store.WriteLogo(std::string(s.code) + ".bmp", EncodeBmp24(DemoLogo(s.colour, s.shape)));
  }

  // Capture is switched on before anything is drawn, so the main window and every screen after it
  // are saved.
  frontEnd.CaptureScreensTo(directory);
  AppScreens screens(context);
  CRAVOView view(frontEnd, screens, store);
  // The main window is the one capture beyond the runs, which is why the final count adds one.
  frontEnd.SaveMainWindow(view, "CRAVOView");

  // "1001" is the first sample service, the one the view and serial screens show.
  const std::u16string code = u"1001";
  // Each run builds its screen on the stack and runs it modally, so each screen is destroyed
  // before the next starts. The capture order follows this list.
  const std::vector<std::function<void()>> runs = {
      [&] {
        CIntroDlg s(frontEnd);
        frontEnd.RunModal(s);
      },
      [&] {
        CChkPinDlg s(context);
        frontEnd.RunModal(s);
      },
      [&] {
        CRegPinDlg s(context);
        frontEnd.RunModal(s);
      },
      [&] {
        CModPinDlg s(context);
        frontEnd.RunModal(s);
      },
      [&] {
        COtpListDlg s(context, store, pin);
        frontEnd.RunModal(s);
      },
      [&] {
        COtpViewDlg s(context, store, code);
        frontEnd.RunModal(s);
      },
      [&] {
        COtpSerialDlg s(context, u"202612120001", code, std::u16string(kServices[0].name));
        frontEnd.RunModal(s);
      },
      [&] {
        CRegSvcDlg s(context);
        frontEnd.RunModal(s);
      },
      [&] {
        CInputCode s(context, store);
        frontEnd.RunModal(s);
      },
      [&] {
        CRegCpList s(context, store);
        frontEnd.RunModal(s);
      },
      [&] {
        CRegOtpDlg s(context, store, pin, u"1004");
        frontEnd.RunModal(s);
      },
  };
  for (const auto& run : runs)
    run();

  // Each saved path is printed on its own line.
  for (const std::string& path : frontEnd.Captured())
    std::printf("%s\n", path.c_str());
  // There are eleven runs plus the main window, so success needs exactly twelve captures; any
  // screen that was not saved makes the exit status a failure.
  return frontEnd.Captured().size() == runs.size() + 1 ? kExitOk : kExitFailure;
}

}  // namespace ravo
