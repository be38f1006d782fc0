#include "app/import/import_screen_services.h"

#include "core/ingest/copy_report_pdf.h"
#include "platform/file_manager.h"

QString ImportScreenServices::bytes(qint64 count) const { return CopyReportPDF::byteCountText(count); }

void ImportScreenServices::reveal(const QString& path) { FileManager::reveal(path); }
