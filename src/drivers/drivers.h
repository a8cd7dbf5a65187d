#pragma once
// Drivers: the installed list from WMI, and driver updates searched for and
// installed through the Windows Update Agent.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/automation.h"
#include "platform/sys.h"

namespace vk::drivers {

// One installed Plug and Play driver.
struct Driver {
  std::string device;
  std::string device_class;
  std::string provider;
  std::string version;
  std::string date;  // 2023-06-15, or empty
  bool is_signed = false;
  std::string inf_name;
  friend bool operator==(const Driver&, const Driver&) = default;
};

inline constexpr const char* kDriverQuery =
    "SELECT DeviceName, DeviceClass, DriverProviderName, DriverVersion, DriverDate, IsSigned, InfName FROM "
    "Win32_PnPSignedDriver";
inline constexpr std::chrono::milliseconds kListLimit = std::chrono::seconds(60);
inline constexpr const char* kListTooSlow =
    "Windows took too long to list the installed drivers. Try again in a minute";

// The drivers with a device name and a version, sorted by class, then device,
// in byte order. The query runs on a worker; past the limit its rows are dropped.
Result<std::vector<Driver>> ListInstalled(const Sys& sys, std::chrono::milliseconds limit = kListLimit);

// The year, month and day a CIM date-time text begins with, as 2023-06-15;
// empty when they are not a real date.
std::string CimDate(std::string_view cim);

Json ToJson(const Driver& d);
Json ToJson(const std::vector<Driver>& list);  // [] when empty

// One driver update Windows Update offers.
struct Update {
  std::string id;
  std::string title;
  std::string manufacturer;
  std::string model;
  std::string update_class;
  std::string date;
  bool needs_eula = true;
  friend bool operator==(const Update&, const Update&) = default;
};

Json ToJson(const Update& u);
Json ToJson(const std::vector<Update>& list);  // null when empty

inline constexpr const char* kSearchCriteria = "IsInstalled=0 and Type='Driver' and IsHidden=0";

using ObjectPtr = std::unique_ptr<automation::Object>;

// Runs the work with a Windows Update session in an apartment of the calling thread.
Status WithCOM(const Sys& sys, const std::function<Status(automation::Apartment&, automation::Object& session)>& work);
// The updates offered now, as an update collection.
Result<ObjectPtr> Search(automation::Object& session);
// Calls the visitor for each update of a collection, in index order.
Status EachUpdate(automation::Object& collection, const std::function<void(automation::Object& update)>& visit);
// UpdateID of the update's Identity, or empty.
std::string UpdateID(automation::Object& update);

Result<ObjectPtr> CallDispatch(automation::Object& obj, std::string_view method,
                               const std::vector<automation::Arg>& args = {});
Result<ObjectPtr> GetDispatch(automation::Object& obj, std::string_view property,
                              const std::optional<automation::Arg>& index = std::nullopt);
std::string GetString(automation::Object& obj, std::string_view property);  // trimmed; empty unless text
bool GetBool(automation::Object& obj, std::string_view property);           // false unless a boolean
std::int64_t GetInt(automation::Object& obj, std::string_view property);    // 0 unless a whole number

// A Windows Update failure in words for the user, by the HRESULT its text names.
Error FriendlyWUError(std::string_view context, const Error& failure);

// The driver updates offered now, in Windows Update's order.
Result<std::vector<Update>> SearchUpdates(const Sys& sys);

// What an installation did.
struct InstallResult {
  std::vector<std::string> installed;
  std::vector<std::string> failed;
  std::vector<std::string> skipped;
  bool reboot_required = false;
  bool restore_point = false;
  std::string restore_note;  // why there is no new restore point, when an older one still protects
};

Json ToJson(const InstallResult& r);

// The payload of "drivers:progress".
struct Progress {
  std::string stage;  // "restore", "download", "install"
  std::int64_t count = 0;
};

Json ToJson(const Progress& p);

using ProgressHook = std::function<void(const Progress&)>;

// The result holds what was done even when the installation ends with a failure.
struct Installation {
  InstallResult result;
  Status status;
};

inline constexpr const char* kRestorePointScript =
    "Checkpoint-Computer -Description 'Veskari: before driver update' -RestorePointType MODIFY_SETTINGS "
    "-ErrorAction Stop";
inline constexpr std::chrono::milliseconds kRestorePointLimit = std::chrono::seconds(90);
// Prints the sequence number of the newest restore point, 0 when there is none.
inline constexpr const char* kNewestRestorePointScript =
    "$n=0;Get-ComputerRestorePoint -ErrorAction Stop|ForEach-Object{if($_.SequenceNumber -gt "
    "$n){$n=$_.SequenceNumber}};$n";
inline constexpr std::chrono::milliseconds kRestorePointQueryLimit = std::chrono::seconds(30);
inline constexpr const char* kRecentRestorePoint =
    "Windows made no new restore point because one was made in the last 24 hours; that one still protects this change.";
inline constexpr const char* kMeteredScript =
    "$null=[Windows.Networking.Connectivity.NetworkInformation,Windows.Networking.Connectivity,ContentType="
    "WindowsRuntime];$p=[Windows.Networking.Connectivity.NetworkInformation]::GetInternetConnectionProfile();if($p){["
    "int]$p.GetConnectionCost().NetworkCostType}else{0}";
inline constexpr std::chrono::milliseconds kMeteredLimit = std::chrono::seconds(10);

// A restore point first, then the chosen updates that Windows Update still
// offers and whose licence is accepted are downloaded and installed.
Installation InstallUpdates(const Sys& sys, const std::vector<std::string>& ids, const ProgressHook& progress);

// What became of the restore point asked for before an installation.
struct RestorePoint {
  bool made = false;
  std::string note;
};

// Asks PowerShell for a System Restore point within the limit. Windows skips
// one when another was made in the last 24 hours and still reports success,
// so only a newer point than before counts as made; a skip is noted.
RestorePoint CreateRestorePoint(const Sys& sys);

// Whether the internet connection has a fixed or variable cost.
bool OnMeteredConnection(const Sys& sys);

}  // namespace vk::drivers
