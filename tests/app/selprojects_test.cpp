/*
 * Checks how TSelProjects lists and deletes the two kinds of stored project. Each test writes
 * project keys into a registry kept in a temporary folder, builds a TSelProjects on that folder's
 * app path, and then loads or deletes. A load turns each direct subkey of the kind's parent key
 * into one entry, whose text is compared as name=start|folder. The current kind selects the parent
 * key and the caption of the start column, so SetProjectKind(1) has to come before work on orphan
 * analysis projects.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/scansettings.h"
#include "app/selprojects.h"
#include "platform/registry.h"
#include "platform/stringlist.h"
#include "tests/support/registry_values.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;

using testsupport::ReadValue;
using testsupport::StoreValues;
using testsupport::ValueNamesOf;

namespace {

class SelProjectsTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because members are initialised in declaration order and this initialiser
    // reads dir.path().
    std::string appFolder = dir.path() + "/app/";

    // Sends the registry's storage into the temporary folder, so no test reads or changes the
    // user's own settings. The last argument replaces a value that is already set.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
    bool KeyExists(const std::string& key) {
        plat::TRegistry reg;
        return reg.KeyExists(key);
    }
    static std::vector<std::string> Texts(const TSelProjects& s) {
        std::vector<std::string> out;
        for (const TProjectEntry& e : s.projectEntries) out.push_back(e.Text());
        return out;
    }
};

}  // namespace

TEST_F(SelProjectsTest, LinkCheckProjectsListTheirStartAndFolder) {
    const std::string p = kProjectsKey;
    StoreValues(p + "Beta", {{"ProjectURL", "  http://127.0.0.1/b/ "}, {"ProjectType", "3"}});
    StoreValues(p + "alpha", {{"ProjectFolder", " /data/alpha"}, {"ProjectType", "x"}});
    StoreValues(p + "Gamma", {{"ProjectFolder", "  "}});
    // A key below a project. The list expected below has no entry for it, since only direct
    // subkeys of the parent count as projects.
    StoreValues(p + "Gamma\\Nested", {{"x", "1"}});
    TSelProjects s(appFolder);
    EXPECT_EQ(s.projectKind, 0);
    s.LoadProjects();
    // The order ignores letter case, so alpha precedes Beta. Texts are trimmed, a stored folder
    // gains its closing slash, and a blank folder becomes Projects/ plus the project name.
    EXPECT_EQ(Texts(s), (std::vector<std::string>{"alpha=|/data/alpha/", "Beta=http://127.0.0.1/b/|" + appFolder +
                                                  "Projects/Beta/",
                                                  "Gamma=|" + appFolder + "Projects/Gamma/"}));
    ASSERT_EQ(s.projectEntries.size(), 3u);
    // The type "x" is no number and reads as 0.
    EXPECT_EQ(s.projectEntries[0].Type, 0);
    EXPECT_EQ(s.projectEntries[1].Type, 3);
    EXPECT_EQ(s.StartColumnCaption(), "Starting URL");
}

TEST_F(SelProjectsTest, OrphanAnalysisProjectsShowTheirStartingPoint) {
    const std::string p = kOFAProjectsKey;
    StoreValues(p + "Ftp bare", {{"ofa_ScanType", "1"}, {"FTPServer", " ftp.local "}});
    StoreValues(p + "Ftp full", {{"ofa_ScanType", " 1 "}, {"FTPServer", "127.0.0.1"}, {"FTPPort", " 2121 "},
                           {"FTPStartingPath", " /pub|x "}});
    StoreValues(p + "Ftp bad port", {{"ofa_ScanType", "1"}, {"FTPServer", "h"}, {"FTPPort", "abc"}, {"FTPStartingPath", ""}});
    StoreValues(p + "Ftp no server", {{"ofa_ScanType", "1"}, {"FTPPort", "21"}});
    StoreValues(p + "Local", {{"ofa_ScanType", "0"}, {"LFSStartFolder", " /srv/www "}});
    StoreValues(p + "Local none", {{"ofa_ScanType", "nope"}});
    TSelProjects s(appFolder);
    s.SetProjectKind(1);
    EXPECT_EQ(s.StartColumnCaption(), "Starting Point");
    const std::string f = appFolder + "OFAProjects/";
    // A project without a server, or with a scan type that is no number, still gets an entry, but
    // its start is empty.
    EXPECT_EQ(Texts(s), (std::vector<std::string>{
                            "Ftp bad port=ftp://h:21/|" + f + "Ftp bad port/",
                            "Ftp bare=ftp://ftp.local:21/|" + f + "Ftp bare/",
                            "Ftp full=ftp://127.0.0.1:2121/pub|x|" + f + "Ftp full/",
                            "Ftp no server=|" + f + "Ftp no server/",
                            "Local=/srv/www|" + f + "Local/",
                            "Local none=|" + f + "Local none/",
                        }));
    // Back to kind 0: the caption changes, nothing is reloaded.
    s.SetProjectKind(0);
    EXPECT_EQ(s.StartColumnCaption(), "Starting URL");
    EXPECT_EQ(s.projectEntries.size(), 6u);
}

TEST_F(SelProjectsTest, AMissingParentKeyIsCreatedEmpty) {
    TSelProjects s(appFolder);
    s.LoadOFAProjects();
    EXPECT_TRUE(s.projectEntries.empty());
    EXPECT_TRUE(KeyExists(kOFAProjectsKey));
    s.LoadProjects();
    EXPECT_TRUE(s.projectEntries.empty());
    EXPECT_TRUE(KeyExists(kProjectsKey));
}

TEST_F(SelProjectsTest, DeleteRemovesTheKeyWithAllItsSubkeysAndNothingElse) {
    const std::string p = kProjectsKey;
    StoreValues(p + "Site A", {{"threads", "2"}});
    StoreValues(p + "Site A\\Deep\\Deeper", {{"x", "1"}});
    StoreValues(p + "Site B", {{"threads", "3"}});
    StoreValues(std::string(kOFAProjectsKey) + "Site A", {{"ofa_ScanType", "0"}});
    TSelProjects s(appFolder);
    // The name matches without regard to letter case, and the result is the number of projects
    // removed.
    EXPECT_EQ(s.DeleteProject("site a"), 1);
    EXPECT_FALSE(KeyExists(p + "Site A"));
    EXPECT_FALSE(KeyExists(p + "Site A\\Deep\\Deeper"));
    EXPECT_TRUE(KeyExists(p + "Site B"));
    EXPECT_TRUE(KeyExists(std::string(kOFAProjectsKey) + "Site A")) << "the other kind's project stays";
    EXPECT_EQ(s.DeleteProject("Site A"), 0) << "gone already";

    // Names that would reach past one project key delete nothing.
    StoreValues(p + "Site B\\Sub", {{"x", "1"}});
    for (const char* bad : {"", "   ", "Site B\\Sub"}) {
        EXPECT_EQ(s.DeleteProject(bad), 0) << bad;
    }
    // These names give -1 instead of the 0 of the names above; both leave the keys alone.
    EXPECT_EQ(s.DeleteProject(".."), -1);
    EXPECT_EQ(s.DeleteProject("a/b"), -1);
    EXPECT_TRUE(KeyExists(p + "Site B\\Sub"));
    EXPECT_TRUE(KeyExists(kProjectsKey));

    s.SetProjectKind(1);
    EXPECT_EQ(s.DeleteProject("Site A"), 1);
    EXPECT_FALSE(KeyExists(std::string(kOFAProjectsKey) + "Site A"));
    EXPECT_TRUE(KeyExists(p + "Site B"));
}
