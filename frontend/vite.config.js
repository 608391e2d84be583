import { defineConfig } from "vite";

// The desktop shell serves dist/ from its own URI scheme, so every asset URL
// must be relative to the page.
export default defineConfig({
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The font stays a file: inlined data URLs would be refused by the page's
    // Content-Security-Policy, and the shell serves assets cheaply anyway.
    assetsInlineLimit: 0,
    // One module script with no chunks, so there is nothing to preload.
    modulePreload: false,
    cssCodeSplit: false,
  },
});
