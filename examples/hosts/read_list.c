/* Reads three settings in one pass with ReadIniData, which echoes each record
 * and "Can't find this keyline" for a key not met; a key the file lacks keeps
 * its default. Built with the library: cc -I include read_list.c -lTessamere
 *
 *   example_read_list [FILE]       (default example.ini)
 */
#include "result_text.h"
#include "tessamere.h"

#include <stdio.h>

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "example.ini";
    int32_t speed = 0, retries = 3; /* defaults, kept for a key not found */
    unsigned char fast = 0;
    IniItem items[] = {
        {"Speed", &speed, IniInt}, {"Fast", &fast, IniBool}, {"Retries", &retries, IniInt}};

    IniResult result = ReadIniData(path, items, 3);
    if (result != IniOk) {
        fprintf(stderr, "example_read_list: %s: ReadIniData gave %s\n", path, ResultText(result));
        return 1;
    }
    printf("Speed %d, Fast %d, Retries %d\n", (int)speed, fast, (int)retries);
    return 0;
}
