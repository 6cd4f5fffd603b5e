/* The JNI interface is the same at every API level, so the host's declaration of it serves; the
 * check names it through KIRO_DEVICE_JNI_H (a path outside every include directory it uses). */
#pragma once

#include KIRO_DEVICE_JNI_H
