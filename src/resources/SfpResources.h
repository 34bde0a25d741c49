#pragma once
// The program's resource table: strings, menu, dialog templates, icon, bitmaps and the files that
// stand for its libraries. The application object hands it to the framework, which looks every
// resource up in it by number or name.

#include "framework/Resources.h"

const ResourceTable& SfpResources();
