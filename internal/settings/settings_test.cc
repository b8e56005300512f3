/*
 * Exercises Settings against real files in a temporary folder: layer order, key case, null values,
 * the folder search, read failures and writing. Most tests put text into config.yml, take a
 * Settings from reader() that searches that folder, call ReadConfig and then query or render the
 * result. Failure cases compare the whole message, so a change of wording in the reader or in the
 * file helper shows up here. Cases that depend on POSIX files or permissions are skipped or worded
 * differently on Windows.
 */
#include "internal/settings/settings.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "internal/testing/test_util.h"

namespace pomly::settings {
namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;

// Binary mode keeps "\n" as one byte on Windows too; opening the stream also empties a file left
// by an earlier case.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// GoogleTest builds a new fixture object for each test, so tmp_ isn't carried from one test to the
// next.
class SettingsTest : public ::testing::Test {
 protected:
  // A reader that looks for config.yml in the temporary folder.
  Settings reader() {
    Settings s;
    s.SetConfigName("config.yml");
    s.SetConfigType("yaml");
    s.AddConfigPath(tmp_.path().string());
    // Settings can't be copied; the local is moved out or built in place.
    return s;
  }
  fs::path file() const { return tmp_ / "config.yml"; }

  testing::ScopedTempDir tmp_;
};

TEST_F(SettingsTest, ExplicitBeatsFileBeatsDefault) {
  writeFile(file(), "a: file\nb: file\n");
  Settings s = reader();
  s.ReadConfig();
  EXPECT_EQ(s.ConfigFileUsed(), file().string());
  // The defaults are registered after the file was read, yet "b" still gives the file's value: the
  // layer decides, not the order of the calls.
  s.SetDefault("a", "default");
  s.SetDefault("b", "default");
  s.SetDefault("c", "default");
  s.Set("a", "explicit");
  EXPECT_EQ(s.GetString("a"), "explicit");
  EXPECT_EQ(s.GetString("b"), "file");
  EXPECT_EQ(s.GetString("c"), "default");
  // "d" is in no layer, so Get gives a null value, which reads as empty text, 0 and false.
  EXPECT_FALSE(s.IsSet("d"));
  EXPECT_EQ(s.GetString("d"), "");
  EXPECT_EQ(s.GetInt("d"), 0);
  EXPECT_FALSE(s.GetBool("d"));
}

TEST_F(SettingsTest, KeysMatchWithoutRegardToCase) {
  writeFile(file(), "Work_Duration: 45\nNOTIFY: true\n");
  Settings s = reader();
  s.ReadConfig();
  EXPECT_EQ(s.GetString("work_duration"), "45");
  EXPECT_TRUE(s.GetBool("Notify"));
  s.Set("LONG_break_interval", int64_t{3});
  EXPECT_EQ(s.GetInt("long_break_interval"), 3);
  s.Set("notify", false);
  EXPECT_FALSE(s.GetBool("NOTIFY"));
  // Keys are stored in lower case, so the explicit "notify" replaces the file's NOTIFY in the
  // output instead of adding a second line.
  EXPECT_EQ(s.Render(), "long_break_interval: 3\nnotify: false\nwork_duration: 45\n");
}

TEST_F(SettingsTest, NullValuesCountAsUnset) {
  // Nothing after the colon and "~" are both YAML nulls, while the quoted '' is a text of length
  // zero.
  writeFile(file(), "work_duration:\ndark_theme: ~\nsound: ''\n");
  Settings s = reader();
  s.ReadConfig();
  EXPECT_FALSE(s.IsSet("work_duration"));
  EXPECT_FALSE(s.IsSet("dark_theme"));
  EXPECT_TRUE(s.IsSet("sound")) << "an empty text is a value";
  s.SetDefault("dark_theme", true);
  EXPECT_TRUE(s.GetBool("dark_theme")) << "a null file value doesn't hide the default";
}

TEST_F(SettingsTest, EmptyOrCommentOnlyFileIsAnEmptyMapping) {
  // YAML reads each of these as a null document, which ReadConfigText turns into an empty file
  // layer before it checks for a mapping.
  for (const char* text : {"", "# nothing yet\n", "\n\n", "---\n"}) {
    writeFile(file(), text);
    Settings s = reader();
    EXPECT_NO_THROW(s.ReadConfig()) << text;
    EXPECT_TRUE(s.AllSettings().empty()) << text;
  }
}

TEST_F(SettingsTest, ReadFailuresAreReportedByKind) {
  {
    // No file has been written yet, so the search runs out of folders.
    Settings s = reader();
    try {
      s.ReadConfig();
      ADD_FAILURE() << "no error for a missing file";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Code::kNotFound);
    }
  }
  struct Case {
    std::string text;
    std::string message;
  };
  // Lines and columns are counted from 1: in "a: b: c" the second colon is at column 5. The
  // duplicate key is quoted as spelled at its second place, with the line of the first.
  const Case cases[] = {
      {"a: [1\n", "While parsing config: line 2, column 1: end of sequence flow not found"},
      {"a: b: c\n", "While parsing config: line 1, column 5: illegal map value"},
      {"just a text\n", "While parsing config: the top level is not a mapping of keys to values"},
      {"- a\n- b\n", "While parsing config: the top level is not a mapping of keys to values"},
      {"notify: true\nsound: rain\nNotify: false\n",
       "While parsing config: line 3: key \"Notify\" is already defined at line 1"},
  };
  for (const Case& c : cases) {
    writeFile(file(), c.text);
    Settings s = reader();
    s.Set("kept", "yes");
    EXPECT_ERROR(s.ReadConfig(), c.message);
    // Only "kept" remains. The duplicate case has already collected two keys when it throws, but
    // the file layer is assigned only after the whole mapping is read.
    EXPECT_EQ(s.AllSettings().size(), 1u) << "a failed read leaves the layers as they were";
  }
}

TEST_F(SettingsTest, UnreadableFileGivesTheSystemMessage) {
  // A folder named config.yml counts as found, so the search stops there and the read reports the
  // error instead of kNotFound.
  fs::create_directory(file());
  Settings s = reader();
#ifdef _WIN32
  // Windows won't open a folder as a file at all.
  EXPECT_ERROR(s.ReadConfig(), "open " + file().string() + ": " +
                                   testing::SystemText("", testing::kWin32AccessDenied));
#else
  EXPECT_ERROR(s.ReadConfig(), "read " + file().string() + ": Is a directory");
#endif
  fs::remove(file());

#ifdef _WIN32
  GTEST_SKIP() << "Windows has no permission bits that make a file unreadable";
#else
  // The skip leaves the test here; the folder case above has already been checked.
  if (geteuid() == 0) GTEST_SKIP() << "permission bits don't stop root";
  writeFile(file(), "a: 1\n");
  // The file's status can still be read without permission bits, so the search finds it and the
  // failure comes from opening it.
  fs::permissions(file(), fs::perms::none);
  Settings s2 = reader();
  EXPECT_ERROR(s2.ReadConfig(), "open " + file().string() + ": Permission denied");
#endif
}

// A settings file is read only when it is a regular file of at most 1 MiB:
// a name that leads to a device would be read for ever, and a FIFO would
// wait for a writer that never comes.
TEST_F(SettingsTest, RefusesWhatIsNotASmallRegularFile) {
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs or /dev/zero";
#else
  const std::string name = file().string();
  // The last row's file has 7 bytes before the x's and 1 after them, so 1048576 + 8 bytes, just
  // over the limit.
  const struct {
    const char* what;
    std::function<void()> make;
    std::string want;
  } cases[] = {
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", file()); },
       name + " is not a regular file"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); },
       name + " is not a regular file"},
      {"a file over 1 MiB",
       [&] { writeFile(file(), "a: 1\n# " + std::string(1 << 20, 'x') + "\n"); },
       name + " is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's entry; for a symbolic link this removes the link, not its target.
    // On the first pass there is nothing to remove, which is no error.
    fs::remove(file());
    c.make();
    Settings s = reader();
    EXPECT_ERROR(s.ReadConfig(), c.want);
  }
  // A link to a regular file is followed.
  fs::remove(file());
  writeFile(tmp_ / "real.yml", "a: 1\n");
  // create_symlink fails when the name exists, so the large file of the last case has to be gone
  // by now.
  fs::create_symlink(tmp_ / "real.yml", file());
  Settings s = reader();
  s.ReadConfig();
  EXPECT_EQ(s.GetInt("a"), 1);
#endif
}

TEST_F(SettingsTest, SearchesTheFoldersInOrder) {
  fs::create_directory(tmp_ / "second");
  writeFile(tmp_ / "second" / "config.yml", "from: second\n");
  // No type is set here, so the default "yaml" applies.
  Settings s;
  s.SetConfigName("config.yml");
  s.AddConfigPath((tmp_ / "first").string());
  s.AddConfigPath((tmp_ / "second").string());
  // The folder "first" doesn't exist yet; a missing folder is passed over like one without the
  // file.
  s.ReadConfig();
  EXPECT_EQ(s.GetString("from"), "second");
  writeFile(tmp_ / "config.yml", "from: first\n");
  fs::create_directory(tmp_ / "first");
  writeFile(tmp_ / "first" / "config.yml", "from: first\n");
  // Each ReadConfig searches again from the first folder and replaces the file layer, so the same
  // object now gives the other value.
  s.ReadConfig();
  EXPECT_EQ(s.GetString("from"), "first");
}

TEST_F(SettingsTest, WritesEveryKeyWithAValueInOrder) {
  Settings s = reader();
  s.SetDefault("work_duration", minutes(25));
  s.SetDefault("work_msg", "Pomly on your task");
  s.SetDefault("sound", "");
  s.SetDefault("notify", true);
  s.SetDefault("long_break_interval", int64_t{4});
  s.Set("work_duration", "30m");
  s.Set("Short_Break_Duration", minutes(5));
  // An explicit null is stored but skipped by the lookup, and with no value in a lower layer the
  // key is left out of the output.
  s.Set("gone", Value());
  const fs::path out = tmp_ / "out.yml";
  s.WriteConfigAs(out.string());
  const std::string want =
      "long_break_interval: 4\n"
      "notify: true\n"
      "short_break_duration: 5m\n"
      "sound: \"\"\n"
      "work_duration: 30m\n"
      "work_msg: Pomly on your task\n";
  EXPECT_EQ(readFile(out), want);
  // With a mask of 022, creation with 0666 already gives 0644.
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            testing::ShownPerms(fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read))
      << "with the usual mask";

  // Reading the file back gives the same settings.
  Settings again;
  again.SetConfigName("out.yml");
  again.AddConfigPath(tmp_.path().string());
  again.ReadConfig();
  // The values came from the explicit and default layers before and now all sit in the file layer,
  // so equal text shows that the origin doesn't matter. The quoted "" keeps sound a text; a bare
  // empty value would read back as null and drop out.
  EXPECT_EQ(again.Render(), want);
  EXPECT_EQ(again.GetInt("long_break_interval"), 4);
  EXPECT_TRUE(again.GetBool("notify"));
  EXPECT_EQ(again.GetString("sound"), "");
}

TEST_F(SettingsTest, WritingReplacesTheWholeFileAndReportsFailures) {
  // The old content is longer than the 7 bytes that replace it, so a write without truncation
  // would leave a tail.
  writeFile(file(), "old: 1\nlonger: content that must go\n");
  Settings s = reader();
  s.Set("new", int64_t{2});
  s.WriteConfigAs(file().string());
  EXPECT_EQ(readFile(file()), "new: 2\n");

  // WriteConfigAs doesn't create parent folders, so opening the stream fails and the error carries
  // the path with the system's message.
  const std::string missing = (tmp_ / "no" / "such" / "config.yml").string();
  EXPECT_ERROR(s.WriteConfigAs(missing), "open " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace pomly::settings
