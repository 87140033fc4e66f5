#include <cstdio>

int main()
{
    char line[8192];
    while (fgets(line, sizeof line, stdin) != nullptr) {
    }
    return 0;
}
