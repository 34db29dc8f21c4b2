/* Stores one setting with WriteIniItemData, changing only its line (or adding
 * it); echoes nothing. Built with the library: cc -I include write_item.c -lTessamere
 *
 *   example_write_item [FILE]      (default example.ini)
 */
#include "result_text.h"
#include "tessamere.h"

#include <stdio.h>

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "example.ini";
    int32_t speed = 7;

    IniResult result = WriteIniItemData(path, "Speed", &speed, IniInt);
    if (result != IniOk) {
        fprintf(stderr, "example_write_item: %s: WriteIniItemData gave %s\n", path,
                ResultText(result));
        return 1;
    }
    printf("stored Speed = %d\n", (int)speed);
    return 0;
}
