/*
 * Exercises the file helpers against real folders made with kvtest's TempDir. move_file is tested
 * for refusing to replace, for keeping content and mode across file systems, and for leaving no
 * temporary file behind. The tests also cover move_file_replacing, delete_file, unique_temp_file,
 * ReplacementFile's commit-or-discard behaviour, and CurrentDirectoryGuard restoring a folder
 * whose path is too long for getcwd. folders_on_two_devices finds two folders with different
 * device numbers, so the cross-device path really runs. The cross-device tests fail rather than
 * skip when no such pair exists.
 */
#include "win32/files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "kvtest/environment.h"
#include "kvtest/files.h"

namespace {

using kvtest::exists;
using kvtest::read_file;
using kvtest::TempDir;
using kvtest::write_text;

// Lists entry names except "." and "..". readdir order is unspecified, so callers compare whole
// lists only when at most one name is expected. An unopenable folder gives an empty list.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

std::string program_folder() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so n is used as the length. On failure n is -1, the path
    // is empty, and rfind gives npos, so the folder returned is empty too.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// Two fresh folders on different file systems (tmpfs /dev/shm or /run against
// the disk, or the build folder against /tmp).
std::pair<std::unique_ptr<TempDir>, std::unique_ptr<TempDir>> folders_on_two_devices() {
    std::vector<std::unique_ptr<TempDir>> folders;
    for (const std::string& parent :
         {std::string("/tmp"), std::string("/dev/shm"), std::string("/run"),
          std::string("/var/tmp"), program_folder()}) {
        // A folder whose creation failed reports an empty path and is dropped, so unwritable
        // parents are skipped.
        auto dir = std::make_unique<TempDir>("kvwin32", parent);
        if (!dir->path().empty()) folders.push_back(std::move(dir));
    }
    // Returns the first pair found with different st_dev. The vector and any candidates not chosen
    // go away when the function returns.
    for (size_t i = 0; i < folders.size(); ++i) {
        for (size_t j = i + 1; j < folders.size(); ++j) {
            struct stat a, b;
            if (stat(folders[i]->path().c_str(), &a) == 0 &&
                stat(folders[j]->path().c_str(), &b) == 0 && a.st_dev != b.st_dev)
                return {std::move(folders[i]), std::move(folders[j])};
        }
    }
    // Both pointers null, which the callers turn into a failed assertion.
    return {};
}

TEST(MoveFile, RenamesWithinAFolder) {
    TempDir dir;
    write_text(dir / "a.tif", "image");
    ASSERT_TRUE(win32::move_file(dir / "a.tif", dir / "b.tif"));
    EXPECT_FALSE(exists(dir / "a.tif"));
    EXPECT_EQ(read_file(dir / "b.tif"), "image");
    // The source is already gone, so the second move fails and errno must be ENOENT.
    EXPECT_FALSE(win32::move_file(dir / "a.tif", dir / "c.tif"));  // source gone
    EXPECT_EQ(errno, ENOENT);
}

TEST(MoveFile, NeverReplacesAnExistingFile) {
    TempDir dir;
    write_text(dir / "new.jpg", "new");
    write_text(dir / "old.jpg", "old");
    EXPECT_FALSE(win32::move_file(dir / "new.jpg", dir / "old.jpg"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(dir / "new.jpg"), "new");
    EXPECT_EQ(read_file(dir / "old.jpg"), "old");
}

TEST(MoveFile, AcrossFileSystems) {
    auto [from_dir, to_dir] = folders_on_two_devices();
    ASSERT_TRUE(from_dir && to_dir) << "no two writable folders on different file systems";
    // The i × 7 byte pattern makes a truncated, shifted or partly copied file compare unequal. The
    // 0640 mode checks that permissions are carried across.
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    write_text(*from_dir / "page.pdf", content);
    chmod((*from_dir / "page.pdf").c_str(), 0640);

    ASSERT_TRUE(win32::move_file(*from_dir / "page.pdf", *to_dir / "page.pdf")) << strerror(errno);
    EXPECT_FALSE(exists(*from_dir / "page.pdf"));
    EXPECT_EQ(read_file(*to_dir / "page.pdf"), content);
    struct stat st;
    ASSERT_EQ(stat((*to_dir / "page.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names_in(to_dir->path()), std::vector<std::string>{"page.pdf"});  // no temporary left

    // Onto an existing name: refused, both files as they were, nothing left over.
    write_text(*from_dir / "page.pdf", "second");
    EXPECT_FALSE(win32::move_file(*from_dir / "page.pdf", *to_dir / "page.pdf"));
    EXPECT_EQ(errno, EEXIST);
    // The refused move must not consume the source or leave a temporary file in the target folder.
    EXPECT_EQ(read_file(*from_dir / "page.pdf"), "second");
    EXPECT_EQ(read_file(*to_dir / "page.pdf"), content);
    EXPECT_EQ(names_in(to_dir->path()), std::vector<std::string>{"page.pdf"});

    // Into a folder that does not exist: refused, source kept.
    EXPECT_FALSE(win32::move_file(*from_dir / "page.pdf", *to_dir / "no/page.pdf"));
    // The source must still be in place after the failed move.
    EXPECT_EQ(read_file(*from_dir / "page.pdf"), "second");
}

// MoveFileEx with replacing: within a folder and across file systems the
// existing target gives way to the whole new file and nothing is left over.
TEST(MoveFileReplacing, ReplacesAnExistingTargetWhole) {
    TempDir same;
    auto [from_dir, to_dir] = folders_on_two_devices();
    ASSERT_TRUE(from_dir && to_dir) << "no two writable folders on different file systems";
    struct move_case {
        const char* name;
        std::string from, to;
    };
    const move_case cases[] = {
        {"one folder", same / "new.bmp", same / "old.bmp"},
        {"two file systems", *from_dir / "new.bmp", *to_dir / "old.bmp"},
    };
    const std::string content(200000, 'n');
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(c.from, content);
        // The old target is larger (300000 bytes) than the new content (200000), so a result that
        // kept the old tail would fail the compare.
        write_text(c.to, std::string(300000, 'o'));
        ASSERT_TRUE(win32::move_file_replacing(c.from, c.to)) << strerror(errno);
        EXPECT_FALSE(exists(c.from));
        EXPECT_EQ(read_file(c.to), content);
    }
    // Each folder must hold only the replaced target.
    EXPECT_EQ(names_in(same.path()), std::vector<std::string>{"old.bmp"});
    EXPECT_EQ(names_in(to_dir->path()), std::vector<std::string>{"old.bmp"});  // no temporary left

    // Into a folder that does not exist: refused, source kept.
    write_text(*from_dir / "new.bmp", "kept");
    EXPECT_FALSE(win32::move_file_replacing(*from_dir / "new.bmp", *to_dir / "no/new.bmp"));
    // The source must be kept when the target folder does not exist.
    EXPECT_EQ(read_file(*from_dir / "new.bmp"), "kept");
}

TEST(DeleteFile, RemovesOnce) {
    TempDir dir;
    write_text(dir / "x", "1");
    EXPECT_TRUE(win32::delete_file(dir / "x"));
    EXPECT_FALSE(exists(dir / "x"));
    // The second delete fails because the file is gone. A directory is refused even though it
    // exists.
    EXPECT_FALSE(win32::delete_file(dir / "x"));
    EXPECT_FALSE(win32::delete_file(dir.path()));  // a folder is not a file
}

TEST(UniqueTempFile, CreatesDistinctEmptyFiles) {
    TempDir dir;
    std::string a = win32::unique_temp_file(dir.path(), "kvs");
    // With and without a trailing slash, both names must start with the folder followed by a
    // single "/kvs".
    std::string b = win32::unique_temp_file(dir.path().string() + "/", "kvs");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    for (const std::string& path : {a, b}) {
        EXPECT_EQ(path.rfind(dir.path().string() + "/kvs", 0), 0u) << path;
        EXPECT_TRUE(exists(path));
        EXPECT_EQ(read_file(path), "");
    }
    // A folder that does not exist gives an empty string.
    EXPECT_EQ(win32::unique_temp_file(dir / "missing", "kvs"), "");
}

// The target is the old file until the commit and the whole new one after;
// nothing else is left in the folder either way.
TEST(ReplacementFile, TargetChangesOnlyOnCommit) {
    // Each case runs in its own fresh folder. "committed" is what commit returns, and commit is
    // not called at all in the abandoned case.
    struct Case {
        const char* what;
        bool target_exists, commit, replace;
        bool committed;
        const char* target_after;  // null: no target
    } cases[] = {
        {"replacing", true, true, true, true, "new"},
        {"new target", false, true, true, true, "new"},
        {"abandoned", true, false, true, false, "old"},
        {"not replacing an existing target", true, true, false, false, "old"},
        {"not replacing, no target", false, true, false, true, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir / "scan.bmp";
        if (c.target_exists) write_text(target, "old");
        {
            win32::ReplacementFile file(target);
            ASSERT_TRUE(file.is_open());
            ASSERT_TRUE(win32::write_all(file.fd(), "new", 3));
            // While the file is open, its temporary file sits beside the target, so the folder has
            // one more entry than before.
            EXPECT_EQ(names_in(dir.path()).size(), c.target_exists ? 2u : 1u);
            if (c.target_exists) {
                EXPECT_EQ(read_file(target), "old");
            }
            // Without a commit, leaving the scope alone must discard the temporary file and keep
            // the old target.
            if (c.commit) {
                EXPECT_EQ(file.commit(c.replace), c.committed);
            }
        }
        if (c.target_after != nullptr) {
            EXPECT_EQ(read_file(target), c.target_after);
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"scan.bmp"});
        } else {
            EXPECT_TRUE(names_in(dir.path()).empty());
        }
    }
}

TEST(ReplacementFile, PlainModeFollowsTheUmaskAndAMissingFolderFails) {
    TempDir dir;
    // 027 removes group write and all bits for others, so the file must end with mode 0640.
    const mode_t previous = umask(027);
    {
        win32::ReplacementFile file(dir / "out.tif");
        ASSERT_TRUE(file.is_open());
        EXPECT_TRUE(file.commit());
    }
    umask(previous);
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    win32::ReplacementFile nowhere(dir / "missing/out.tif");
    EXPECT_FALSE(nowhere.is_open());
    // A file that never opened cannot commit.
    EXPECT_FALSE(nowhere.commit());
}

// Builds nested 200-character folders, one more level than PATH_MAX / 200 + 1. With a PATH_MAX of
// 4096 that is 22 levels, over 4400 characters. Because getcwd cannot return that path, the
// guard's restore is checked by inode and device instead. The cleanup then climbs with ".." and
// removes each level.
TEST(CurrentDirectoryGuard, RestoresAPathLongerThanPathMax) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    char start[PATH_MAX];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    ASSERT_TRUE(win32::set_current_directory(dir.path()));
    const std::string part(200, 'd');
    const int depth = PATH_MAX / 200 + 2;
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
        ASSERT_TRUE(win32::set_current_directory(part));
    }
    char probe[PATH_MAX];
    EXPECT_EQ(getcwd(probe, sizeof probe), nullptr);  // the path really is too long
    struct stat deep;
    ASSERT_EQ(stat(".", &deep), 0);
    {
        win32::CurrentDirectoryGuard guard;
        ASSERT_TRUE(guard.saved());
        ASSERT_TRUE(win32::set_current_directory("/"));
    }
    struct stat now;
    ASSERT_EQ(stat(".", &now), 0);
    EXPECT_EQ(now.st_ino, deep.st_ino);
    EXPECT_EQ(now.st_dev, deep.st_dev);
    for (int i = 0; i < depth; ++i) {
        ASSERT_TRUE(win32::set_current_directory(".."));
        ASSERT_EQ(rmdir(part.c_str()), 0);
    }
    ASSERT_TRUE(win32::set_current_directory(start));
}

}  // namespace
