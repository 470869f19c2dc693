// Identifiers of the page's string and dialog resources (shared by C++ and NaloSoundDecoderProp.rc).
#pragma once

#define IDS_DECODER_PROP_TITLE 1

#define IDD_DECODER_PROP 102

#define IDC_FORCE_LOOP 1000
#define IDC_LOOP_COUNT 1001
