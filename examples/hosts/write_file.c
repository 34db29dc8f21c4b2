/* Replaces a settings file by three settings with WriteIniData, which echoes
 * each value it writes. Built with the library: cc -I include write_file.c -lTessamere
 *
 *   example_write_file [FILE]      (default example.ini)
 */
#include "result_text.h"
#include "tessamere.h"

#include <stdio.h>

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "example.ini";
    int32_t speed = 42;
    char name[] = "abc";
    unsigned char fast = 1;
    IniItem items[] = {
        {"Speed", &speed, IniInt}, {"Name", name, IniString}, {"Fast", &fast, IniBool}};

    IniResult result = WriteIniData(path, items, 3); /* echoes 42, abc and 1 */
    if (result != IniOk) {
        fprintf(stderr, "example_write_file: %s: WriteIniData gave %s\n", path, ResultText(result));
        return 1;
    }
    return 0;
}
