// An update that starts and hangs: it never becomes the running instance, and never ends by
// itself.

#include <unistd.h>

int main() {
    for (;;) ::pause();
}
