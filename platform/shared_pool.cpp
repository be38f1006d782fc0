/*
 * Sizes the global pool with a floor: 2 processors give 8 threads, 16 give 16.
 */
#include "platform/shared_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace SharedPool {

void size(int processors) { QThreadPool::globalInstance()->setMaxThreadCount(std::max(processors, atLeast)); }

void size() { size(QThread::idealThreadCount()); }

}  // namespace SharedPool
