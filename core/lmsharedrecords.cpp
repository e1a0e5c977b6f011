/*
 * Makes both shared records known to Qt's meta-type system, each under its own name.
 */
#include "core/lmsharedrecords.h"

void registerSharedMetaTypes()
{
    qRegisterMetaType<LMSmallInfo>("LMSmallInfo");
    qRegisterMetaType<_combined_data>("_combined_data");
}
