// A temporary directory for fixture files, removed with everything in it at the end.
#ifndef TESTS_SUPPORT_TEMP_DIR_H_
#define TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` byte for byte to the file `name` in the directory; returns its path.
  std::string write(const std::string& name, const std::string& content) const;
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of the file at `path`, byte for byte ("" when it cannot be read).
std::string readFile(const std::string& path);

#endif  // TESTS_SUPPORT_TEMP_DIR_H_
