// Settings of the layer itself: where drive letters, the handheld's device root, serial ports, the registry
// stores and the debug log live on the host.
//
// Sources, later ones winning: the settings file (PLATFORM_SETTINGS, else "platform.conf" in the program folder),
// then the environment (key "drive.c" is read from PLATFORM_DRIVE_C, "device_root" from PLATFORM_DEVICE_ROOT),
// then values set in code by tests. The file has "key = value" lines; '#' starts a comment.
//
// Keys in use:
//   drive.<letter>   host folder for a drive letter ("C:\maps" -> <folder>/maps)
//   drive.<letter>.type   what GetDriveType reports for it: fixed (default), cdrom, removable, remote, ramdisk
//   device_root      host folder standing for the handheld's "\" (wide paths with a leading separator)
//   program_folder   folder of the running program (default: the executable's folder)
//   com.<n>          host device for "COM<n>:" (a tty or a pseudo-terminal)
//   registry.hkcu, registry.hklm   files backing the two registry roots
//   registry.hkcr    file backing HKEY_CLASSES_ROOT
//   profile.<section>.<key>   a value of the system profile (win.ini) read by GetProfileIntA/GetProfileStringA
//   runtime_dir      per-user folder for named kernel objects (default: $XDG_RUNTIME_DIR or /tmp/travonix-<uid>)
//   time_format, date_format   short time and date pictures of GetTimeFormat / GetDateFormat
//   debug_log        file receiving OutputDebugString texts (default: none, texts are only kept in memory)
//   host             where windows appear: headless or sdl (default: sdl when DISPLAY/WAYLAND_DISPLAY is set)
//   host.layout      the SDL2 host's windows: screen (one host window showing the whole device screen) or, by
//                    default, one host window per top-level window
//   script.handshake on: a script's `handshake NAME` waits for NAME.done (the real-window comparisons)
//   screen.width, screen.height, screen.bpp, screen.dpi   the screen GDI reports (240, 320, 16, 96)
//   font.dir         folder searched first for the font files text is drawn with
//   screen.work_bottom   pixels at the bottom of the screen left out of the work area (a task bar; default 0)
//   disk.free_bytes  the free bytes GetDiskFreeSpaceEx reports for every existing folder (default: the volume's)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of a setting, or nullopt when no source sets it.
std::optional<std::string> Setting(std::string_view key);
std::string Setting(std::string_view key, std::string_view fallback);

// Sets a value in code (tests, program start-up); an empty value removes the in-code value.
void SetSetting(std::string_view key, std::string_view value);
// Forgets in-code values and re-reads the file and the environment on the next query.
void ResetSettings();
// Changes with every value set in code and every reset: a value read from the settings may be kept for as long as
// the generation stays the same. (A program that changes its environment or settings file calls ResetSettings.)
unsigned SettingsGeneration();

// The folder of the running executable, or the "program_folder" setting.
std::string ProgramFolder();

// Sets a setting for the lifetime of the guard and restores the previous in-code value afterwards.
class ScopedSetting {
 public:
  ScopedSetting(std::string_view key, std::string_view value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string m_key;
  std::optional<std::string> m_previous;
};

}  // namespace platform
