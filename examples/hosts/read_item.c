/* Reads one setting with ReadIniItemData, which echoes the value it stores.
 * A key the file lacks is not a failure: the storage keeps what it held, so
 * give it a default. Built with the library: cc -I include read_item.c -lTessamere
 *
 *   example_read_item [FILE]       (default example.ini)
 */
#include "result_text.h"
#include "tessamere.h"

#include <stdio.h>

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "example.ini";
    char name[IniLineCapacity] = "(none)"; /* a string read needs IniLineCapacity bytes */

    IniResult result = ReadIniItemData(path, "name", name, IniString); /* echoes the value */
    if (result != IniOk) {
        fprintf(stderr, "example_read_item: %s: ReadIniItemData gave %s\n", path,
                ResultText(result));
        return 1;
    }
    printf("Name is %s\n", name);
    return 0;
}
