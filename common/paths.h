#pragma once
// Fixed device paths, named once, and their mapping to a real path at the file-system
// boundary (open, exec, connect). Texts that travel to a peer stay device paths.

#include <cstddef>
#include <string>

namespace qvpath {
inline constexpr const char kDatabase[] = "/mnt/nand/app/ruzo.db";
inline constexpr const char kAnprDatabase[] = "/mnt/nand/app/anpr.db";
inline constexpr const char kOemDatabase[] = "/mnt/nand2/oem.db";
inline constexpr const char kCgiLog[] = "/mnt/nand/cgi_log.txt";
inline constexpr const char kCoreSocket[] = "/var/run/qvsocket";
inline constexpr const char kSessionStore[] = "/var/run/webcgi_sessions";
inline constexpr const char kLoginGuardStore[] = "/var/run/webcgi_login_guard";
inline constexpr const char kSslDir[] = "/mnt/nand/ssl";
inline constexpr const char kSslTmpDir[] = "/mnt/nand/ssl/tmp";
inline constexpr const char kTmpDir[] = "/tmp";
// Present while a recording download may not start; made outside webcgi.
inline constexpr const char kPbDownload[] = "/tmp/pbdownload";
inline constexpr const char kUploadTemplate[] = "/tmp/cgicXXXXXX";
inline constexpr const char kFirmwareImage[] = "/dev/shm/updateFM.bin";
inline constexpr const char kCameraFirmwareImage[] = "/dev/shm/updateIPCFM.bin";
inline constexpr const char kUpdateLog[] = "/mnt/nand/upfw.log";
inline constexpr const char kUpdateMarker[] = "/mnt/nand/updb.cfg";
inline constexpr const char kProcMtd[] = "/proc/mtd";
inline constexpr const char kOemDir[] = "/mnt/nand2";
// Interface state that the network pages read (fixtures under the simulated root).
inline constexpr const char kProcIfInet6[] = "/proc/net/if_inet6";
inline constexpr const char kProcIpv6Route[] = "/proc/net/ipv6_route";
inline constexpr const char kProcTcp[] = "/proc/net/tcp";
inline constexpr const char kProcTcp6[] = "/proc/net/tcp6";
// The configured MAC address of the first port, without separators.
inline constexpr const char kMacConf[] = "/mnt/nand/mac.conf";
// Maintenance: the core service's presence, the export marker of the log, the profile
// tool's note of its last export, the database snapshot an import can fall back to.
inline constexpr const char kCoreRunning[] = "/tmp/qvcore";
inline constexpr const char kLogExportDir[] = "/tmp/log";
inline constexpr const char kLogExportMarker[] = "/tmp/log/log_web";
inline constexpr const char kExportDownFile[] = "/tmp/.export_down_file";
inline constexpr const char kImportSnapshot[] = "/tmp/.ruzo_import.db";
// Programs the maintenance pages run (argument vectors only).
inline constexpr const char kProfileTool[] = "/usr/bin/vudizedad";
inline constexpr const char kUptimeTool[] = "/usr/bin/uptime";
// Translation texts: one "<language>.txt" of key=text lines per language.
inline constexpr const char kTransDir[] = "/opt/app/trans";
// Language packs of the web pages and the list of offered languages.
inline constexpr const char kLangDir[] = "/opt/app/www/webfile/json";
inline constexpr const char kLangList[] = "/opt/app/www/webfile/json/languages.json";
inline constexpr const char kLangListBak[] = "/opt/app/www/webfile/json/languages_bak.json";
inline constexpr const char kCgiLockFile[] = "/tmp/cgilockfile";
// The OEM area and what undoing an OEM package touches.
inline constexpr const char kOemUploadMarker[] = "/mnt/nand2/oem_upload";
inline constexpr const char kAppBinDir[] = "/opt/app/bin";
inline constexpr const char kWebDir[] = "/opt/app/www";
inline constexpr const char kWebArchive[] = "/opt/app/www/web.tar.gz";
inline constexpr const char kAppDir[] = "/mnt/nand/app";
// Diagnostic package: the core's busy marker and the path its last answer named.
inline constexpr const char kDiagnosticMarker[] = "/tmp/tmp_diagnostic";
inline constexpr const char kDiagnosticState[] = "/var/run/webcgi_diagnosis";
// Interface routes (the default gateway of an interface).
inline constexpr const char kProcNetRoute[] = "/proc/net/route";
// Packet capture: the storage root the capture directory must lie under, the two flash
// file systems it must stay out of, the programs it runs and the pid of its capture.
inline constexpr const char kStorageRoot[] = "/mnt";
inline constexpr const char kNandDir[] = "/mnt/nand";
inline constexpr const char kTcpdump[] = "/usr/sbin/tcpdump";
inline constexpr const char kTracewarden[] = "/www/tracewarden";
inline constexpr const char kCapturePidFile[] = "/var/run/webcgi_capture.pid";
} // namespace qvpath

// Writes the real path of a device path into out (size bytes). Returns 0, or -1 when it
// does not fit (out is then empty). A relative path is returned unchanged.
int qv_map_path(const char *device_path, char *out, size_t size);

// The same as a string; an empty string when the path is null.
std::string qv_path(const char *device_path);

// The root prefix itself ("" on the device).
const char *qv_root(void);
