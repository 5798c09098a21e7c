/*
 * Makes linuxTarget the target of the program it is linked into.
 */
#include "update/format/update_target.hpp"

namespace kavora::update {

const UpdateTarget& buildTarget() {
    return linuxTarget;
}

}  // namespace kavora::update
