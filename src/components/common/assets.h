// The program's pictures are compiled into the UI library; a static library's
// resources must be registered explicitly before the first use.
#pragma once

// Registers the pictures (":/assets/images/..."). Cheap after the first call.
void loadAssets();
