// RecycleBin::Recycle on Windows: the shell's own file operation, with no
// window, question or progress of its own.
#include "platform/windows/recycle_internal.h"

#include <shellapi.h>
#include <shobjidl.h>

#include "base/text.h"
#include "platform/windows/com.h"

namespace vk {

const DWORD winrecycle::kFlags =
    FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE | FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;

Status winrecycle::Recycle(const std::string& path) {
  // The shell's objects want a single-threaded apartment, this call's own.
  StaScope com;
  ComPtr<IFileOperation> op;
  HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                reinterpret_cast<void**>(op.Out()));
  if (FAILED(hr)) return Fail(ComError(hr, "recycle " + path));
  if (hr = op->SetOperationFlags(kFlags); FAILED(hr)) return Fail(ComError(hr, "recycle " + path));
  ComPtr<IShellItem> item;
  hr = SHCreateItemFromParsingName(Widen(path).c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(item.Out()));
  if (FAILED(hr)) return Fail(ComError(hr, "recycle " + path));
  if (hr = op->DeleteItem(item.p, nullptr); FAILED(hr)) return Fail(ComError(hr, "recycle " + path));
  if (hr = op->PerformOperations(); FAILED(hr)) return Fail(ComError(hr, "recycle " + path));
  BOOL aborted = FALSE;
  if (hr = op->GetAnyOperationsAborted(&aborted); FAILED(hr)) return Fail(ComError(hr, "recycle " + path));
  if (aborted) return Fail("recycle " + path + ": the operation was cancelled", kErrCancelled);
  return {};
}

}  // namespace vk
