// Starts the program given as argument 1 and asks it to end as the system
// does (SIGTERM). The signal is sent at once but blocked in the child until
// the program has installed its handler, so the program handles it in its
// event loop, after its window is up, and must then end normally with 0.
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s program\n", argv[0]);
        return 2;
    }
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    kill(child, SIGTERM);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return 2;
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "the program was killed by signal %d\n", WTERMSIG(status));
        return 1;
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    std::printf("the program ended with %d\n", code);
    return code == 0 ? 0 : 1;
}
