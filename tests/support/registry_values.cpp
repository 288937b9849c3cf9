#include "tests/support/registry_values.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/stringlist.h"

namespace testsupport {

void StoreValues(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
    plat::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true)) << key;
    for (const auto& [name, value] : values) reg.WriteString(name, value);
    reg.CloseKey();
}

std::string ReadValue(const std::string& key, const std::string& name) {
    plat::TRegistry reg;
    if (!reg.OpenKeyReadOnly(key)) return "<no key>";
    return reg.ValueExists(name) ? reg.ReadString(name) : "<missing>";
}

std::vector<std::string> ValueNamesOf(const std::string& key) {
    plat::TRegistry reg;
    if (!reg.OpenKeyReadOnly(key)) return {};
    plat::TStringList names;
    reg.GetValueNames(names);
    return names.ToVector();
}

}  // namespace testsupport
