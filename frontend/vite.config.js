import { defineConfig } from "vite";

// The page is built outside the source tree, into the directory named by
// SCRIVLET_PAGE_DIST (the build sets it to <build>/frontend/dist, which the
// desktop program embeds and the page tests serve), so that no stale copy
// can linger beside the sources.
function pageDist() {
  const dist = process.env.SCRIVLET_PAGE_DIST;
  if (!dist) {
    throw new Error(
      "SCRIVLET_PAGE_DIST is not set: name the directory to build the page into " +
        "(cmake --build build --target frontend sets it to build/frontend/dist)",
    );
  }
  return dist;
}

// The desktop shell serves the page from its own URI scheme, so every asset
// URL must be relative to the page.
export default defineConfig(({ command }) => ({
  base: "./",
  build: {
    outDir: command === "build" ? pageDist() : undefined,
    // The directory is outside the project root, which Vite empties only when told.
    emptyOutDir: true,
    // The font stays a file: inlined data URLs would be refused by the page's
    // Content-Security-Policy, and the shell serves assets cheaply anyway.
    assetsInlineLimit: 0,
    // The page's module script, and the chunks it imports itself when it
    // needs them (the dialogs); none is preloaded.
    modulePreload: false,
    // The help window's page is an entry of its own, so that nothing of it
    // (the references, the markdown parser) weighs on the main page; each
    // entry has its own style sheet, as the two pages' rules would clash.
    cssCodeSplit: true,
    rollupOptions: {
      input: { index: "index.html", help: "help.html" },
    },
  },
}));
