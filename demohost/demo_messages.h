// The demo host's own texts: captions of its window and its messages.
#pragma once

namespace kestrava::demohost::messages {

inline constexpr char kTitle[] = "Kestrava Activex Demo";

inline constexpr char kInterfaceOptions[] = "Interface Options:";
inline constexpr char kShowWelcomePage[] = "Show We&lcome Page";
inline constexpr char kShowLoad[] = "Show Loa&d configuration Page";
inline constexpr char kShowSave[] = "Show Sa&ve configuration Page";
inline constexpr char kShowSqlBefore[] = "Show Sql &Before Page";
inline constexpr char kShowSqlAfter[] = "Show Sql Af&ter Page";
inline constexpr char kShowBanner[] = "Show Ba&nner";

inline constexpr char kMethods[] = "Methods:";
inline constexpr char kExecute[] = "&Execute";
inline constexpr char kShowWizard[] = "Show&Wizard";
inline constexpr char kOpenScript[] = "&OpenScript";
inline constexpr char kAbout[] = "&About";

inline constexpr char kWizardImage[] = "Wizard &Image";
inline constexpr char kBrowse[] = "...";
inline constexpr char kWizardImageFilter[] = "All files (*.bmp)";

inline constexpr char kUsageExample[] = "Usage example:";

// %1: the failure code in hex.
inline constexpr char kCallFailed[] = "The control's call failed (0x%1).";
// %1: the failure code in hex, %2: the description.
inline constexpr char kCannotCreate[] = "The TollamX control cannot be created (0x%1): %2";

}  // namespace kestrava::demohost::messages
