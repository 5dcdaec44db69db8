// The operations the analyses layer hands the layers below it: the registry
// learns to title, match and delete elements, computations and analyses and
// to register the analyses, and the scene drawing learns to draw the analysis
// elements, the current computation's results and the sun-path chart. The
// start-up installs them before anything else; tests that build registries
// without the whole start install them themselves.
#pragma once

void analysesInstallOps();
