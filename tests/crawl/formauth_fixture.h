// A login-form session over a temp program folder, with its own key folder and scripted boxes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "crawl/crawlfrmauth.h"
#include "crawl/webdm.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

namespace testsupport {

class FormAuthSession : public ::testing::Test {
protected:
    FormAuthSession() { ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
    std::string Folder() const { return app.path() + "/"; }
    // The grid below its header as name, type, value.
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> r;
        for (const prowl::TFieldRow& row : dlg.FieldRows) r.push_back({row.Name, row.Type, row.Value});
        return r;
    }

    TempDir app, config;
    prowl::Tdb db{app.path() + "/"};
    ScriptedPrompts prompts;
    prowl::Tcrawlfrmauth dlg{app.path() + "/", db, prompts};
};

}  // namespace testsupport
