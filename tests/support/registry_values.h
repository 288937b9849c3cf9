// Values of the user's registry file (XDG_CONFIG_HOME) as a test sets them up and reads them.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Writes the values into the key (created when missing) and commits them.
void StoreValues(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values);
// The stored value; "<no key>" when the key is missing, "<missing>" when the value is.
std::string ReadValue(const std::string& key, const std::string& name);
// The key's value names in their stored order (none when the key is missing).
std::vector<std::string> ValueNamesOf(const std::string& key);

}  // namespace testsupport
