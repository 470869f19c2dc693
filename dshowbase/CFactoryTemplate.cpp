/*
 * Looks up a class identifier in g_Templates; the first match wins.
 */
#include "CFactoryTemplate.h"

const CFactoryTemplate* FindFactoryTemplate(REFCLSID rclsid) {
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].IsClassID(rclsid)) return &g_Templates[i];
    }
    return nullptr;
}
