#pragma once

// The reader's module state and the small helpers that the converters share.

#include <cstdint>
#include <string>
#include <string_view>

#include "outlook/outlook.h"
#include "platform/automation.h"
#include "platform/variant.h"

namespace ravlen {

// One instance for the whole program; empty until OutlookConnect and SelectStore.
extern AutomationObjectPtr OutlookApp;
extern AutomationObjectPtr OutlookNamespace;
extern AutomationObjectPtr CurrentRoot;
// Above 11 the store calls are used, otherwise the folder calls.
extern std::uint16_t OutlookMajorVersion;

// The major version in a version text such as "14.0.0.7109": the decimal digits before the
// first ".". Throws EConvertError when there is no such number or it does not fit.
std::uint16_t ParseMajorVersion(const std::string& versionText);

// CurrentRoot, once a store is selected. A reference that was never set (no connection, no store
// selected) raises an automation error rather than being called.
AutomationObjectPtr SelectedRoot();

// CurrentRoot.Folders(folderName).Items(index), fetched anew.
AutomationObjectPtr FetchItem(const std::string& folderName, std::int32_t index);

// Reads a property whose name comes from a table: name resolution, then property get. A name
// that does not resolve gives the empty value; a failing get raises an automation error.
Variant ReadItemProperty(const AutomationObjectPtr& item, std::string_view propertyName);

// The registered progress, or one that shows nothing.
ReaderProgress& CurrentProgress();

// Splits a converter's text at CR LF, LF and CR and appends the lines to itemList: empty lines
// inside become empty entries, a final line break adds nothing, an empty text adds nothing.
void AppendLines(const std::string& text, TItemList& itemList);

}  // namespace ravlen
