/*
 * Restarts the generator before drawing, so repeated calls give the same keys.
 */
#include "board/init.h"

#include "board/keys.h"
#include "board/tables.h"

void init_keys_and_tables() {
    reset_random32();
    generate_keys();
    build_static_tables();
}
