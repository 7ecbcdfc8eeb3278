// Preloaded into a child process to make the system calls that put data on the disk fail, or to
// kill the process just before the Nth call of one of them, so that tests can stop a write
// between any two of its steps.
//   TW_FAIL=fsync,fdatasync,syncfs     these calls fail with EIO
//   TW_KILL_AT=renameat:2              SIGKILL just before the second renameat (also rename, pwrite,
//                                      copy_file_range, unlink)
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" {

static int failing(const char *call)
{
    const char *list = getenv("TW_FAIL");
    if (!list)
        return 0;
    const size_t length = strlen(call);
    for (const char *at = strstr(list, call); at; at = strstr(at + 1, call))
        if ((at == list || at[-1] == ',') && (at[length] == ',' || at[length] == '\0'))
            return 1;
    return 0;
}

static void maybeKill(const char *call)
{
    static int counts[16];
    static const char *names[16];
    const char *killPoint = getenv("TW_KILL_AT");
    if (!killPoint)
        return;
    const char *colon = strchr(killPoint, ':');
    if (!colon || (size_t)(colon - killPoint) != strlen(call) || strncmp(killPoint, call, strlen(call)) != 0)
        return;
    int slot = 0;
    while (slot < 15 && names[slot] && strcmp(names[slot], call) != 0)
        ++slot;
    names[slot] = call;
    if (++counts[slot] == atoi(colon + 1))
        kill(getpid(), SIGKILL);
}

#define NEXT(type, name, args) (reinterpret_cast<type(*) args>(dlsym(RTLD_NEXT, name)))

int fsync(int fd)
{
    maybeKill("fsync");
    if (failing("fsync")) {
        errno = EIO;
        return -1;
    }
    return NEXT(int, "fsync", (int))(fd);
}

int fdatasync(int fd)
{
    maybeKill("fdatasync");
    if (failing("fdatasync")) {
        errno = EIO;
        return -1;
    }
    return NEXT(int, "fdatasync", (int))(fd);
}

int syncfs(int fd)
{
    maybeKill("syncfs");
    if (failing("syncfs")) {
        errno = EIO;
        return -1;
    }
    return NEXT(int, "syncfs", (int))(fd);
}

int renameat(int from, const char *old, int to, const char *name)
{
    maybeKill("renameat");
    return NEXT(int, "renameat", (int, const char *, int, const char *))(from, old, to, name);
}

int rename(const char *old, const char *name)
{
    maybeKill("rename");
    return NEXT(int, "rename", (const char *, const char *))(old, name);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off_t offset)
{
    maybeKill("pwrite");
    return NEXT(ssize_t, "pwrite64", (int, const void *, size_t, off_t))(fd, data, size, offset);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    maybeKill("pwrite");
    return NEXT(ssize_t, "pwrite", (int, const void *, size_t, off_t))(fd, data, size, offset);
}

int unlink(const char *path)
{
    maybeKill("unlink");
    return NEXT(int, "unlink", (const char *))(path);
}

ssize_t copy_file_range(int in, off_t *inOffset, int out, off_t *outOffset, size_t size, unsigned flags)
{
    maybeKill("copy_file_range");
    return NEXT(ssize_t, "copy_file_range", (int, off_t *, int, off_t *, size_t, unsigned))(in, inOffset, out, outOffset,
                                                                                           size, flags);
}

} // extern "C"
