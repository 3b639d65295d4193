/*
 * Serves the help page on making a virtual audio cable. It writes the HTML into the folder holding
 * the settings file and asks the shell to open it as a file URI. The page lives in a raw string
 * literal, so each call writes the text built into the running program. show_virtual_cable_page
 * finds the folder through the settings lock and then does the writing and opening on the main
 * thread. A failure at either step gives the page the same error text; only a write failure also
 * writes its cause to standard error.
 */
#include "core/virtual_cable_page.hpp"

#include <cstdio>

#include "common/atomic_file.hpp"
#include "common/percent_encode.hpp"
#include "core/core_state.hpp"
#include "shell/main_thread.hpp"

namespace vellora::core {
namespace {

// The one message for both failures, so the page cannot tell a write failure from a browser that
// would not start.
constexpr const char* kBrowserFailed = "Could not open your web browser.";

}  // namespace

// The view refers to a string literal with static storage, so it stays valid for the whole run.
// The page's Content-Security-Policy allows nothing but inline styles, so it loads nothing from
// outside and runs no scripts. Its only link is the in-page anchor to the Vietnamese section.
std::string_view virtual_cable_page_html() {
  // The literal ends at the first )html" sequence, so the page text must never contain it.
  return R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vellora: a virtual audio cable on Linux</title>
<style>
body { font: 16px/1.5 system-ui, sans-serif; max-width: 46em; margin: 2em auto; padding: 0 1em; color: #222; }
pre { background: #f3f1ee; padding: .8em 1em; overflow-x: auto; border-radius: 6px; }
code { background: #f3f1ee; padding: 0 .2em; border-radius: 3px; }
h1 { font-size: 1.5em; } h2 { font-size: 1.15em; margin-top: 1.6em; }
hr { margin: 3em 0; border: 0; border-top: 1px solid #ddd; }
</style>
</head>
<body>
<p><a href="#vi">Tiếng Việt</a></p>
<section lang="en">
<h1>A virtual audio cable for your changed voice</h1>
<p>To put Vellora's changed voice on stream instead of your real microphone, make a virtual audio
cable: a virtual output (a “sink”) that streaming software such as OBS records as a microphone.
Name it “Virtual Cable”: that name is how Vellora recognises a virtual cable.</p>

<h2>1. Make the cable</h2>
<p><b>PipeWire</b> (most current desktops, Debian 12 with GNOME included): create the file
<code>~/.config/pipewire/pipewire.conf.d/vellora-cable.conf</code> with</p>
<pre>context.objects = [
  { factory = adapter
    args = {
      factory.name     = support.null-audio-sink
      node.name        = "vellora_cable"
      node.description = "Virtual Cable"
      media.class      = Audio/Sink
      audio.position   = [ FL FR ]
      object.linger    = true
    }
  }
]</pre>
<p>then restart the sound server: <code>systemctl --user restart pipewire pipewire-pulse</code>.
To try it once, until you log out, this command does the same:</p>
<pre>pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=vellora_cable node.description="Virtual Cable" media.class=Audio/Sink object.linger=true audio.position=[FL FR] }'</pre>
<p><b>PulseAudio</b>: create <code>~/.config/pulse/default.pa</code> (or add to it) with</p>
<pre>.include /etc/pulse/default.pa
load-module module-null-sink sink_name=vellora_cable sink_properties=device.description="Virtual\ Cable"</pre>
<p>then restart it: <code>pulseaudio -k</code>. To try it once, until you log out:</p>
<pre>pactl load-module module-null-sink sink_name=vellora_cable "sink_properties='device.description=\"Virtual Cable\"'"</pre>

<h2>2. Send Vellora's voice into the cable</h2>
<p>The web engine Vellora uses on Linux plays the changed voice on the system's default output and
cannot choose another one, so move it there yourself: switch the voice changer on, open the volume
control (<code>pavucontrol</code>), and on the Playback tab pick “Virtual Cable” for Vellora. The
sound server remembers the choice. In a terminal: find Vellora's stream with
<code>pactl list short sink-inputs</code>, then <code>pactl move-sink-input NUMBER vellora_cable</code>.</p>

<h2>3. Record it in OBS</h2>
<p>Add an “Audio Input Capture” source, choose “Monitor of Virtual Cable” as its device, and mute
your real microphone there so viewers do not hear both.</p>
</section>
<hr>
<section lang="vi" id="vi">
<h1>Cáp âm thanh ảo cho giọng đã đổi</h1>
<p>Để đưa giọng đã đổi của Vellora lên sóng thay cho micro thật, hãy tạo một cáp âm thanh ảo: một
thiết bị phát ảo (“sink”) mà phần mềm phát trực tiếp như OBS thu làm micro. Hãy đặt tên nó là
“Virtual Cable”: Vellora nhận ra cáp âm thanh ảo qua tên này.</p>

<h2>1. Tạo cáp</h2>
<p><b>PipeWire</b> (phần lớn các môi trường máy tính hiện nay, kể cả Debian 12 với GNOME): tạo tệp
<code>~/.config/pipewire/pipewire.conf.d/vellora-cable.conf</code> với nội dung như tệp cấu hình ở
phần tiếng Anh phía trên, rồi khởi động lại máy chủ âm thanh:
<code>systemctl --user restart pipewire pipewire-pulse</code>. Để dùng thử một lần (tới khi đăng
xuất), chạy lệnh <code>pw-cli create-node …</code> ở phần tiếng Anh.</p>
<p><b>PulseAudio</b>: tạo (hoặc thêm vào) tệp <code>~/.config/pulse/default.pa</code> hai dòng ở phần
tiếng Anh, rồi khởi động lại bằng <code>pulseaudio -k</code>. Để dùng thử một lần, chạy lệnh
<code>pactl load-module …</code> ở phần tiếng Anh.</p>

<h2>2. Gửi giọng của Vellora vào cáp</h2>
<p>Trình duyệt nhúng mà Vellora dùng trên Linux phát giọng đã đổi ra thiết bị phát mặc định của hệ
thống và không chọn được thiết bị khác, nên bạn hãy tự chuyển nó: bật bộ đổi giọng, mở trình chỉnh âm
lượng (<code>pavucontrol</code>), ở thẻ Playback chọn “Virtual Cable” cho Vellora. Máy chủ âm thanh
sẽ nhớ lựa chọn này. Trong cửa sổ dòng lệnh: tìm luồng của Vellora bằng
<code>pactl list short sink-inputs</code>, rồi chạy <code>pactl move-sink-input SỐ vellora_cable</code>.</p>

<h2>3. Thu giọng trong OBS</h2>
<p>Thêm nguồn “Audio Input Capture”, chọn “Monitor of Virtual Cable” làm thiết bị, và tắt tiếng micro
thật ở đó để người xem không nghe cả hai.</p>
</section>
</body>
</html>
)html";
}

std::string file_uri(const std::filesystem::path& path) { return "file://" + percent_encode_path(path.string()); }

shell::IpcReply show_virtual_cable_page(Core& core) {
  // The folder is taken from the settings file's path under the settings lock, before the
  // main-thread step, so that step takes no settings lock.
  const auto page = core.settings.with([](Settings& settings) { return settings.path.parent_path(); }) / "virtual-cable.html";
  // On the main thread: two clicks in a row must not write the same file at once.
  return shell::run_on_main(core.shell, [&]() -> shell::IpcReply {
    // A page that cannot be written cannot be opened either: the page gets the same answer, and
    // the cause goes to standard error.
    if (auto written = write_file_atomic(page, virtual_cable_page_html()); !written) {
      // The failure goes to standard error with the "vask:" prefix, naming the path and the write
      // error.
      std::fprintf(stderr, "vask: could not write %s: %s\n", page.c_str(), written.error().c_str());
      return shell::IpcReply::error(kBrowserFailed);
    }
    // The written page stays on disk even when it cannot be opened; the next call rewrites it.
    if (!core.shell.open_uri(file_uri(page))) return shell::IpcReply::error(kBrowserFailed);
    // On success the reply is the JSON literal null.
    return shell::IpcReply::json("null");
  });
}

}  // namespace vellora::core
