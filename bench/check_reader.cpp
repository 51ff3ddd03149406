// The floor under a grading run: stats every input the grader looks at and reads the small
// files once, without decoding, grading or writing anything. Usage: check_reader EXAMFOLDER
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned long long bytesRead = 0;
unsigned long long entriesSeen = 0;

// A file that can't be opened adds nothing to bytesRead and doesn't end the run. The buffer is
// overwritten at each read, because the bytes are counted and not kept.
void readSmall(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytesRead += static_cast<unsigned long long>(n);
    ::close(fd);
}

// Gives the names in readdir's order, unsorted and with "." and ".." among them, so callers drop
// those themselves. A folder that can't be opened gives an empty list.
std::vector<std::string> list(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

bool isDir(const std::string &path)
{
    struct stat st
    {
    };
    // Counted before the stat, so a path that doesn't exist is in the total as well.
    ++entriesSeen;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Counts the bytes that start a character, since UTF-8 continuation bytes have 10 as their top two
// bits. Six digits and two Chinese characters are 6 + 2 * 3 = 12 bytes but 8 characters.
size_t utf8Chars(const std::string &s)
{
    size_t count = 0;
    for (const unsigned char c : s)
        count += (c & 0xC0) != 0x80;
    return count;
}

bool endsWith(const std::string &s, const char *tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Stats the saved files of one folder, reads the pages and looks for the page's folder.
bool statSaved(const std::string &folder)
{
    bool any = false;
    for (const std::string &name : list(folder)) {
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (isDir(path))
            continue;
        any = true;
        if (endsWith(name, ".htm") || endsWith(name, ".html")) {
            readSmall(path);
            // The answer is dropped: the call is made for the stat and its count.
            isDir(folder + "/vexa.files");
        }
    }
    return any;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_reader EXAMFOLDER\n");
        return 2;
    }
    const std::string app = argv[1];
    readSmall(app + "/answer1.db");
    readSmall(app + "/answer2.db");
    const std::string results = app + "/result";
    unsigned long long folders = 0;
    for (const std::string &name : list(results)) {
        const std::string folder = results + "/" + name;
        // isDir comes first, so plain files and dot entries under result are counted before they
        // are dropped.
        if (!isDir(folder) || name[0] == '.' || utf8Chars(name) < 8)
            continue;
        ++folders;
        readSmall(folder + "/answer.db");
        readSmall(folder + "/input.ans");
        readSmall(folder + "/email.db");
        // The folder itself is searched when paper is missing or holds no plain file.
        if (!statSaved(folder + "/paper"))
            statSaved(folder);
        list(results + "/" + name.substr(0, 6));
    }
    std::printf("%llu folders, %llu entries stat-ed, %llu bytes read\n", folders, entriesSeen,
                bytesRead);
    return 0;
}
