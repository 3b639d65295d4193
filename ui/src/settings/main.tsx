// Settings window entry. The settings application replaces this placeholder.
document.documentElement.dataset.page = "settings";
