// A store whose images each face a direction: when memory runs short, the images facing away
// from the viewer are released first, and the idle restore brings back the one it faces most.
#pragma once

#include <memory>

#include "imaging/pixmap/pixmap_store.h"

namespace gyrovue::imaging {

class DirectedPixmapStore : public PixmapStore {
 public:
  DirectedPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager);

  // Every image this store loads may be released.
  ImageId LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners, int kind,
                   int unshared) override;
  void ReleaseAll() override;

  // With `replace` 0 the new direction is averaged into the stored one, so that later calls
  // weigh more than earlier ones.
  virtual int SetDirection(ImageId id, Vector3D direction, int replace);
  virtual void SetViewDirection(Vector3D direction);

  Vector3D Direction(ImageId id) const;
  Vector3D ViewDirection() const { return viewDirection_; }

 protected:
  int Compare(ImageId a, ImageId b) const override;

 private:
  std::unique_ptr<Vector3D[]> directions_;  // capacity + 1
  Vector3D viewDirection_{0, 1, 0};
};

}  // namespace gyrovue::imaging
