/*
 * Writes small images and text files into a scratch folder and checks how isimagefile and
 * readimage treat them. The content picks the reader, whatever the extension says, and each
 * refusal is compared as a whole message. Text and a missing file give false from isimagefile but
 * an exception from readimage.
 */
#include "images/readimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "imagefiles.h"

namespace quarn::homology {
namespace {

using testing::thrown;
using testing::voxelsof;

const testing::scratch folder;

TEST(Readimage, KindByContentNotByName) {
  const std::string npy =
      folder.write("volume.cub", testing::npyarray("|u1", {2, 2}, {0, 3, 0, 1}));
  const std::string tif = folder.path("stack.txt");
  testing::writetiff(tif, 2, 2, 1, {5, 0, 0, 7}, {});
  const std::string cells = folder.write("cells.npy", "[0,1]x[0,1]\n");
  const std::string empty = folder.write("empty.tif", "");

  EXPECT_TRUE(isimagefile(npy));
  EXPECT_TRUE(isimagefile(tif));
  EXPECT_FALSE(isimagefile(cells));
  EXPECT_FALSE(isimagefile(empty));
  EXPECT_FALSE(isimagefile(folder.path("missing")));
  EXPECT_FALSE(isimagefile("-"));

  EXPECT_EQ(voxelsof(readimage(npy)), (std::vector<bool>{false, true, false, true}));
  // A bound of 2 keeps the 3 and drops the 1, which the default threshold above counts as set.
  EXPECT_EQ(voxelsof(readimage(npy, threshold::atleast(2))),
            (std::vector<bool>{false, true, false, false}));
  const bitimage stack = readimage(tif);
  // The shape runs page, row, column, so 5 and 7 are the first voxel of page 1 and the last of
  // page 2.
  EXPECT_EQ(stack.shape, (std::vector<std::int64_t>{2, 1, 2}));
  EXPECT_EQ(voxelsof(stack), (std::vector<bool>{true, false, false, true}));

  EXPECT_EQ(thrown([&] { readimage(cells); }),
            "The file '" + cells + "' is neither a .npy nor a TIFF image.");
  EXPECT_EQ(thrown([&] { readimage(folder.path("missing")); }),
            "Cannot open the file '" + folder.path("missing") + "'.");
  EXPECT_EQ(thrown([&] { readimage(folder.path("")); }),
            "Cannot open the file '" + folder.path("") + "'.");
  // A regular file's size is known: one that does not match the header is refused before its
  // bits are allocated.
  const std::string cut =
      folder.write("long.npy", testing::npyarray("<f8", {4}, {1, 2, 3, 4}) + "abcd");
  // Four doubles take 32 bytes and "abcd" makes 36, so surplus bytes are refused, not ignored.
  EXPECT_EQ(thrown([&] { readimage(cut); }),
            "The .npy file '" + cut +
                "' holds 36 bytes of data where its header promises 32 (shape (4,) of 64-bit "
                "floats).");
}

}  // namespace
}  // namespace quarn::homology
