#include "home/home_derivation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SidCase {
    const char* serviceName;
    const char* sid;
};

void PrintTo(const SidCase& c, std::ostream* out)
{
    *out << '"' << c.serviceName << '"';
}

class SidFromServiceName : public testing::TestWithParam<SidCase> {};

TEST_P(SidFromServiceName, StripsThePrefixAndKeepsCase)
{
    const SidText sid = sidFromServiceName(GetParam().serviceName);
    EXPECT_STREQ(GetParam().sid, sid.text);
    EXPECT_EQ(std::string(GetParam().sid).size(), sid.length);
}

INSTANTIATE_TEST_SUITE_P(Table, SidFromServiceName,
                         testing::Values(SidCase{"VelmorServicePROD1", "PROD1"}, SidCase{"VelmorServiceSales", "Sales"},
                                         SidCase{"VelmorQMXServiceINST2", "INST2"}, SidCase{"VelmorService", ""},
                                         SidCase{"VelmorQMXService", ""},
                                         SidCase{"VelmorServiceQMXServiceX", "QMXServiceX"}));

struct HomeCase {
    const char* imagePath;
    const char* home; // null: no home
};

void PrintTo(const HomeCase& c, std::ostream* out)
{
    *out << '"' << c.imagePath << '"';
}

class HomeFromImagePath : public testing::TestWithParam<HomeCase> {};

TEST_P(HomeFromImagePath, TakesWhatPrecedesTheLastBinInUpperCase)
{
    HomeText home{};
    const bool found = homeFromImagePath(GetParam().imagePath, home);
    if (!GetParam().home) {
        EXPECT_FALSE(found) << home.text;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_STREQ(GetParam().home, home.text);
    EXPECT_EQ(std::string(GetParam().home).size(), home.length);
}

INSTANTIATE_TEST_SUITE_P(Table, HomeFromImagePath,
                         testing::Values(HomeCase{"c:\\apps\\home1\\bin\\svc.exe PROD1", "C:\\APPS\\HOME1"},
                                         HomeCase{"C:\\Apps\\Home1\\Bin\\Svc.exe", "C:\\APPS\\HOME1"},
                                         HomeCase{"c:\\a\\bin\\b\\bin\\x.exe", "C:\\A\\BIN\\B"},
                                         HomeCase{"c:\\h\\bin\\x.exe -f d:\\z\\bin\\y", "C:\\H\\BIN\\X.EXE -F D:\\Z"},
                                         HomeCase{"c:\\bin\\x.exe", "C:"}, HomeCase{"\\bin\\x.exe", ""},
                                         HomeCase{"c:\\bin.exe", nullptr},
                                         HomeCase{"c:\\tools\\binaries\\x.exe", nullptr},
                                         HomeCase{"c:\\app\\x.exe", nullptr}, HomeCase{"", nullptr},
                                         HomeCase{"\\bin\\", ""}, HomeCase{"\\bIn\\", ""},
                                         HomeCase{"\"c:\\apps\\home1\\bin\\svc.exe\" PROD1", "\"C:\\APPS\\HOME1"},
                                         HomeCase{"c:\\my_app.v2:\xe9\x80\\bin\\x", "C:\\MY_APP.V2:\xe9\x80"}));

TEST(HomeFromImagePathBounds, LongestPathsFitAndOverlongOnesHaveNoHome)
{
    std::string path(240, 'a');
    path += "\\bin\\x";
    HomeText home{};
    ASSERT_TRUE(homeFromImagePath(path.c_str(), home));
    EXPECT_EQ(std::string(240, 'A'), home.text);

    // 256 bytes cannot be held with a terminator in the work buffer.
    std::string overlong(256, 'a');
    overlong.replace(0, 5, "\\bin\\");
    EXPECT_FALSE(homeFromImagePath(overlong.c_str(), home));
}

TEST(SidFromServiceNameBounds, NeverReadsPastTheSidBuffer)
{
    const std::string name = "VelmorService" + std::string(200, 's');
    const SidText sid = sidFromServiceName(name.c_str());
    EXPECT_EQ(sidCapacity - 1, sid.length);
    EXPECT_EQ('\0', sid.text[sid.length]);
}

} // namespace
