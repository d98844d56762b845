/*
 * Tests FileLock::TryAcquire, whose result carries either an error with a kind and a text, or an
 * optional lock that is empty when another holder has the path. The tests check that one holder
 * shuts out a second one in the same process and that releasing frees the path. They also check
 * that a folder or a symbolic link at the path is a File error, and, on POSIX, that a lock held by
 * a forked child is freed when the child is killed.
 */
#include "base/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ravlen {
namespace {

TEST(FileLockTest, OneHolderAtATimeAndFreeAgainWhenReleased) {
  test::TempFolder folder;
  const std::string path = folder / "locks/target.lock";  // the folder is made on first use

  auto first = FileLock::TryAcquire(path);
  ASSERT_TRUE(first.ok()) << first.text();
  // ok() means there was no error, and has_value() tells whether the lock was actually taken.
  ASSERT_TRUE(first->has_value());

  auto second = FileLock::TryAcquire(path);
  ASSERT_TRUE(second.ok()) << second.text();
  EXPECT_FALSE(second->has_value()) << "a second holder in the same process";

  // Resetting the optional drops the lock, and that must free the path for the next try.
  first->reset();
  auto third = FileLock::TryAcquire(path);
  ASSERT_TRUE(third.ok()) << third.text();
  EXPECT_TRUE(third->has_value());
}

TEST(FileLockTest, SomethingOtherThanAFileIsRefusedAsAFileError) {
  test::TempFolder folder;
  std::filesystem::create_directory(test::PathOf(folder / "a-folder"));
  const auto lock = FileLock::TryAcquire(folder / "a-folder");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.kind(), ErrorKind::File);
  // The error text must name the path so the user can see which file was refused.
  EXPECT_NE(lock.text().find("a-folder"), std::string::npos) << lock.text();
}

#ifndef _WIN32
TEST(FileLockTest, ALinkIsRefused) {
  test::TempFolder folder;
  std::filesystem::create_symlink(test::PathOf(folder / "elsewhere"),
                                  test::PathOf(folder / "link"));
  const auto lock = FileLock::TryAcquire(folder / "link");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.kind(), ErrorKind::File);
}

// The promise that matters: a holder killed without any clean-up leaves no stale lock.
TEST(FileLockTest, ALockDiesWithItsProcess) {
  test::TempFolder folder;
  const std::string path = folder / "target.lock";
  // The pipe makes the parent wait until the child really holds the lock before the parent tests
  // it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child takes the lock, reports '1' or '0', and then blocks in pause() until it is killed,
    // so it never releases the lock itself.
    auto lock = FileLock::TryAcquire(path);
    const char held = (lock.ok() && lock->has_value()) ? '1' : '0';
    (void)!::write(ready[1], &held, 1);
    ::pause();
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, '1');
  {
    // The inner scope drops this attempt before the kill, so the final try meets only the dead
    // child's lock.
    auto busy = FileLock::TryAcquire(path);
    ASSERT_TRUE(busy.ok()) << busy.text();
    EXPECT_FALSE(busy->has_value()) << "held by the other process";
  }
  ::kill(child, SIGKILL);
  // SIGKILL allows no clean-up, and waitpid ensures the child is gone before the final try.
  int status = 0;
  ::waitpid(child, &status, 0);
  auto free = FileLock::TryAcquire(path);
  ASSERT_TRUE(free.ok()) << free.text();
  EXPECT_TRUE(free->has_value());
  ::close(ready[0]);
  ::close(ready[1]);
}
#endif

}  // namespace
}  // namespace ravlen
