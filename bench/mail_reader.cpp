// The floor under a mail grading run: lists the folder, reads each mail once whole into one
// reused buffer and finds every line end with memchr, without testing, decoding or writing
// anything. A grader must do at least this much. Usage: mail_reader MAILFOLDER
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    DIR *dir = ::opendir(argv[1]);
    if (!dir)
        return 1;
    const int dirFd = ::dirfd(dir);
    size_t capacity = size_t(1) << 20;
    char *buffer = static_cast<char *>(std::malloc(capacity));
    unsigned long long files = 0, bytes = 0, lines = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC);
        struct stat st
        {
        };
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return 1;
        if (size_t(st.st_size) + 1 > capacity) {
            capacity = size_t(st.st_size) + 1;
            buffer = static_cast<char *>(std::realloc(buffer, capacity));
        }
        size_t size = 0;
        ssize_t got;
        while ((got = ::read(fd, buffer + size, capacity - size)) > 0)
            size += size_t(got);
        ::close(fd);
        // Every line end: a CR or an LF (an LF right after a CR ends no further line).
        for (const char *at = buffer, *end = buffer + size; at < end;) {
            const char *lf = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
            if (!lf)
                break;
            ++lines;
            at = lf + 1;
        }
        bytes += size;
        ++files;
    }
    ::closedir(dir);
    std::printf("%llu files, %llu bytes, %llu lines\n", files, bytes, lines);
    std::free(buffer);
    return 0;
}
