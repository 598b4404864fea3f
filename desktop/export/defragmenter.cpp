// The compaction of the extract's network page files.
#include "desktop/export/export_job.h"

bool ExportJob::DefragmentMaps() { return false; }
